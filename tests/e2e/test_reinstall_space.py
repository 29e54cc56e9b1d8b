"""A re-install on a nearly full disk: the free-space check counts only what
the run will write. The destination is a small memory file system of its
own (1 MiB), mounted for the test; where mounting is not allowed the test is
skipped."""
import os
import subprocess

import sfxtest


class ReinstallOnANearlyFullDisk(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.disk = self.path("disk")
        os.makedirs(self.disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", self.disk],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.skipTest("a small file system cannot be mounted here")
        self.addCleanup(subprocess.run, ["umount", self.disk], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        # More than half the disk: a second copy of it does not fit.
        self.big = os.urandom(600000)
        with open(os.path.join(self.payload, "big.bin"), "wb") as f:
            f.write(self.big)
        with open(os.path.join(self.payload, "small.txt"), "w") as f:
            f.write("a small file\n")
        self.dest = sfxtest.windows_path(os.path.join(self.disk, "app"))

    def setup_exe(self, name, script=None):
        exe = self.path(name)
        sfxtest.pack(self.payload, exe, script=script)
        return exe

    def test_what_is_kept_needs_no_room_and_a_replacement_needs_its_copy(self):
        plain = self.setup_exe("setup.exe")
        code, output = sfxtest.run_wine(plain, "-s1", "-d" + self.dest)
        self.assertEqual(code, 0, output)
        cases = [
            # Every file is kept: nothing to write, nothing to ask room for.
            ("-o- keeps the files", plain, ["-o-"], 0),
            # The installed files are as new as the members: update mode keeps them.
            ("Update=U keeps them", self.setup_exe("update.exe", "Update=U\r\n"), [], 0),
            # The copy of big.bin is written beside the old one, and the disk
            # has not room for both: refused before anything is written.
            ("-o+ replaces them", plain, ["-o+"], 5),
        ]
        for name, exe, switches, expected in cases:
            with self.subTest(name):
                code, output = sfxtest.run_wine(exe, "-s1", "-d" + self.dest, *switches)
                self.assertEqual(code, expected, output)
                with open(os.path.join(self.disk, "app", "big.bin"), "rb") as f:
                    self.assertEqual(f.read(), self.big)
                self.assertEqual(sorted(os.listdir(os.path.join(self.disk, "app"))), ["big.bin", "small.txt"])


if __name__ == "__main__":
    sfxtest.main()
