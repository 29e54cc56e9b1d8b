"""setup.exe made by mksfx.exe (the Windows build, run under Wine) from a
folder and a script installs the folder with -s1 -d<folder>, and with
-p<password> when mksfx encrypted it with --aes; mksfx --list shows the
script; mksfx --test passes the archive and names the member that
was damaged in a copy of it."""
import os
import shutil
import stat

import sfxtest

SCRIPT = "Title=Ostrel mksfx test\r\nText\r\n{\r\nInstalls three files.\r\n}\r\nPath=Ostrel Test\r\nOverwrite=1\r\n"
MARKER = b"readme text line\r\n"


def mksfx(*args):
    """Runs mksfx.exe from the build under Wine: (exit code, output)."""
    return sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), *args)


def make_payload(root):
    os.makedirs(os.path.join(root, "docs", "empty"))
    with open(os.path.join(root, "readme.txt"), "wb") as f:
        f.write(MARKER * 300)
    with open(os.path.join(root, "docs", "guide.txt"), "wb") as f:
        f.write(bytes(range(256)) * 40)
    with open(os.path.join(root, "settings.ini"), "w") as f:
        f.write("[demo]\nvalue=1\n")


class Mksfx(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        make_payload(self.payload)
        with open(self.path("script.txt"), "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        self.exe = self.path("setup.exe")
        code, out = mksfx("--store", "--script", sfxtest.windows_path(self.path("script.txt")),
                          "-o", sfxtest.windows_path(self.exe), sfxtest.windows_path(self.payload))
        self.assertEqual(code, 0, out)

    def test_installs_the_folder(self):
        out = self.path("out")
        code, log = sfxtest.run_wine(self.exe, "-s1", "-d" + sfxtest.windows_path(out))
        self.assertEqual(code, 0, log)
        sfxtest.assert_same_tree(self, self.payload, out)
        code, listing = mksfx("--list", sfxtest.windows_path(self.exe))
        self.assertEqual(code, 0, listing)
        self.assertIn("  Title=Ostrel mksfx test", listing)
        self.assertIn("docs/empty/", listing)

    def test_aes_setup_installs_with_its_password(self):
        exe = self.path("aes.exe")
        code, out = mksfx("--password", "Pa55-word", "--aes", "-o", sfxtest.windows_path(exe),
                          sfxtest.windows_path(self.payload))
        self.assertEqual(code, 0, out)
        self.assertNotIn("weak", out)
        out_dir = self.path("aes-out")
        code, log = sfxtest.run_wine(exe, "-s1", "-pPa55-word", "-d" + sfxtest.windows_path(out_dir))
        self.assertEqual(code, 0, log)
        sfxtest.assert_same_tree(self, self.payload, out_dir)

    def test_password_from_the_environment_or_a_file(self):
        with open(self.path("pw.txt"), "w") as f:
            f.write("From-file\r\nnot this line\r\n")
        runs = [
            ([], {"MKSFX_PASSWORD": "From-env"}, "From-env"),
            (["--password-file", sfxtest.windows_path(self.path("pw.txt"))], {"MKSFX_PASSWORD": "From-env"},
             "From-file"),
        ]
        for options, env, password in runs:
            exe = self.path("pw.exe")
            code, out = sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), *options, "--aes", "-o",
                                         sfxtest.windows_path(exe), sfxtest.windows_path(self.payload),
                                         extra_env=env)
            self.assertEqual(code, 0, out)
            out_dir = self.path("pw-out-" + password)
            code, log = sfxtest.run_wine(exe, "-s1", "-p" + password, "-d" + sfxtest.windows_path(out_dir))
            self.assertEqual(code, 0, log)
            sfxtest.assert_same_tree(self, self.payload, out_dir)

    def test_the_longest_script_is_read_to_its_last_line(self):
        # The last line deletes a file the destination holds: it is gone only
        # if the stub read the script to its end.
        last = "Delete=marker.txt\r\n"
        body = "; filler line of the longest script the stub reads\r\n"
        script = body * ((65535 - len(last)) // len(body) - 1)
        script += ";" * (65535 - len(last) - len(script) - 2) + "\r\n" + last
        self.assertEqual(len(script), 65535)
        with open(self.path("long.txt"), "w", encoding="utf-8", newline="") as f:
            f.write(script)
        exe = self.path("long.exe")
        code, out = mksfx("--script", sfxtest.windows_path(self.path("long.txt")), "-o", sfxtest.windows_path(exe),
                          sfxtest.windows_path(self.payload))
        self.assertEqual(code, 0, out)
        out_dir = self.path("long-out")
        os.makedirs(out_dir)
        with open(os.path.join(out_dir, "marker.txt"), "w") as f:
            f.write("deleted by the script's last line")
        code, log = sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(out_dir))
        self.assertEqual(code, 0, log)
        self.assertFalse(os.path.exists(os.path.join(out_dir, "marker.txt")))
        with open(self.path("long.txt"), "a", newline="") as f:
            f.write(";")
        code, out = mksfx("--script", sfxtest.windows_path(self.path("long.txt")), "-o", sfxtest.windows_path(exe),
                          sfxtest.windows_path(self.payload))
        self.assertEqual(code, 1, out)
        self.assertIn("the stub reads at most 65535", out)

    def test_a_link_out_of_the_payload_needs_follow_links(self):
        outside = self.path("outside")
        os.makedirs(outside)
        with open(os.path.join(outside, "secret.txt"), "w") as f:
            f.write("not for the archive")
        os.symlink(outside, os.path.join(self.payload, "elsewhere"))
        exe = self.path("linked.exe")
        code, out = mksfx("-o", sfxtest.windows_path(exe), sfxtest.windows_path(self.payload))
        self.assertEqual(code, 1, out)
        self.assertIn("elsewhere: a link to", out)
        self.assertFalse(os.path.exists(exe))
        code, out = mksfx("--follow-links", "-o", sfxtest.windows_path(exe), sfxtest.windows_path(self.payload))
        self.assertEqual(code, 0, out)
        code, listing = mksfx("--list", sfxtest.windows_path(exe))
        self.assertIn("elsewhere/secret.txt", listing)

    def test_finds_the_damaged_member(self):
        code, out = mksfx("--test", sfxtest.windows_path(self.exe))
        self.assertEqual(code, 0, out)
        self.assertIn("all good", out)
        damaged = self.path("damaged.exe")
        shutil.copy(self.exe, damaged)
        os.chmod(damaged, stat.S_IRUSR | stat.S_IWUSR)
        sfxtest.flip_byte_in(damaged, MARKER * 4)
        code, out = mksfx("--test", sfxtest.windows_path(damaged))
        self.assertEqual(code, 1, out)
        self.assertIn("readme.txt: damaged", out)
        self.assertNotIn("guide.txt", out)


if __name__ == "__main__":
    sfxtest.main()
