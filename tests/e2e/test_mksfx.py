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
