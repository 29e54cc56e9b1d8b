"""Hand-off to an elevated copy: a destination the first instance may not
write into makes it start a copy of itself with the elevation switch, which
gets the destination and the setup parameters, publishes the first
instance's command line to the setup program, and which the first instance
waits for before it exits. Under Wine the "runas" start needs no prompt; an
immutable folder (chattr +i) denies the first instance's probe file."""
import io
import os
import shutil
import subprocess
import zipfile

import sfxtest


def can_make_immutable(folder):
    return shutil.which("chattr") is not None and os.geteuid() == 0 and \
        subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL).returncode == 0


class Elevation(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.denied = self.path("denied folder")
        os.makedirs(self.denied)
        if not can_make_immutable(self.denied):
            self.skipTest("needs root and chattr to deny a folder")

    def tearDown(self):
        subprocess.run(["chattr", "-i", self.denied], stderr=subprocess.DEVNULL)
        super().tearDown()

    def records(self, log):
        runs = []
        with open(log, encoding="utf-8") as f:
            for line in f.read().splitlines():
                if line == "run":
                    runs.append({"arg": []})
                elif "=" in line and runs:
                    key, _, value = line.partition("=")
                    if key == "arg":
                        runs[-1]["arg"].append(value)
                    else:
                        runs[-1][key] = value
        return runs

    def test_denied_destination_is_handed_to_an_elevated_copy(self):
        recorder = sfxtest.windows_path(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"))
        # The copy may not write into the folder either (both run as the same
        # user here), so the archive holds only an entry for the folder itself.
        archive = io.BytesIO()
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr(zipfile.ZipInfo("./"), b"")
            z.comment = ("Setup=%s\r\n" % recorder).encode("cp1252")
        exe = self.path("setup.exe")
        with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as stub:
            f.write(stub.read() + archive.getvalue())
        log = self.path("setup-run.log")
        os.environ["RECORDARGS_FILE"] = sfxtest.windows_path(log)
        try:
            dest = sfxtest.windows_path(self.denied)
            code, output = sfxtest.run_wine(exe, "-s1", "-d" + dest, "-spa b c")
        finally:
            del os.environ["RECORDARGS_FILE"]
        # The first instance records nothing of its own and exits after the copy.
        self.assertEqual(code, 0, output)
        runs = self.records(log)
        self.assertEqual(len(runs), 1, runs)
        run = runs[0]
        self.assertEqual(run["arg"], ["a", "b", "c"])
        self.assertEqual(run["cwd"].rstrip("\\").lower(), dest.lower())
        # The setup program sees the first instance's command line, not the copy's.
        self.assertIn("-s1", run["env:sfxcmd"])
        self.assertNotIn("-el", run["env:sfxcmd"])
        self.assertTrue(run["env:sfxpar"].startswith("-s1"), run["env:sfxpar"])


if __name__ == "__main__":
    sfxtest.main()
