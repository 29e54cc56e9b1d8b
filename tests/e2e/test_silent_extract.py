"""Whole setup.exe runs in silent mode: archives written by Python, Info-ZIP
and 7z, stored and deflated, offsets relative or adjusted, extract byte for
byte as unzip does, with exit code 0."""
import os
import random
import subprocess

import sfxtest


def make_payload(root):
    random.seed(11)
    os.makedirs(os.path.join(root, "sub", "deeper"))
    os.makedirs(os.path.join(root, "empty folder"))
    with open(os.path.join(root, "readme.txt"), "w", newline="\r\n") as f:
        f.write("Payload text\n" * 200)
    with open(os.path.join(root, "sub", "random.bin"), "wb") as f:
        f.write(bytes(random.getrandbits(8) for _ in range(70000)))
    with open(os.path.join(root, "sub", "deeper", "zeros.bin"), "wb") as f:
        f.write(bytes(200000))
    with open(os.path.join(root, "name with spaces & more.txt"), "w") as f:
        f.write("x")
    open(os.path.join(root, "empty.txt"), "w").close()


class SilentExtract(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        make_payload(self.payload)

    def run_setup(self, exe, switch="-s1"):
        out = self.path("out")
        code, log = sfxtest.run_wine(exe, switch, "-d" + sfxtest.windows_path(out))
        return code, out, log

    def test_python_zipfile_archives(self):
        for stored in (True, False):
            for relative in (True, False):
                with self.subTest(stored=stored, relative=relative):
                    exe = self.path("setup.exe")
                    sfxtest.pack(self.payload, exe, stored=stored, relative=relative)
                    code, out, log = self.run_setup(exe)
                    self.assertEqual(code, 0, log)
                    sfxtest.assert_same_tree(self, self.payload, out)
                    subprocess.run(["rm", "-rf", out], check=True)

    def test_info_zip_and_7z_archives(self):
        makers = {
            "zip": ["zip", "-q", "-r", "-X"],
            "zip-stored": ["zip", "-q", "-r", "-0"],
            "7z-deflate": ["7z", "a", "-tzip", "-bd", "-bso0", "-mm=Deflate"],
            "7z-deflate64": ["7z", "a", "-tzip", "-bd", "-bso0", "-mm=Deflate64"],
        }
        for name, command in makers.items():
            with self.subTest(maker=name):
                archive = self.path(name + ".zip")
                subprocess.run(command + [archive, "."], cwd=self.payload, check=True)
                exe = self.path(name + ".exe")
                sfxtest.append_to_stub(archive, exe)
                code, out, log = self.run_setup(exe)
                self.assertEqual(code, 0, log)
                expected = self.path("expected-" + name)
                subprocess.run(["unzip", "-q", archive, "-d", expected], check=True)
                sfxtest.assert_same_tree(self, expected, out)
                subprocess.run(["rm", "-rf", out], check=True)

    def test_adjusted_offsets_from_zip_A(self):
        archive = self.path("a.zip")
        subprocess.run(["zip", "-q", "-r", archive, "."], cwd=self.payload, check=True)
        exe = self.path("adjusted.exe")
        sfxtest.append_to_stub(archive, exe)
        subprocess.run(["zip", "-q", "-A", exe], check=True)
        code, out, log = self.run_setup(exe, "-s2")
        self.assertEqual(code, 0, log)
        sfxtest.assert_same_tree(self, self.payload, out)


if __name__ == "__main__":
    sfxtest.main()
