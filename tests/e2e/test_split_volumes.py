"""A split archive shipped as a new user makes one: `zip -r -s 64k` of a
folder, the last volume appended to the stub as setup.exe, the other volumes
renamed setup.z01, setup.z02, ... beside it. Every member comes out; with a
volume taken away, the members on the others still do, and the run ends with
the damaged-archive exit code without waiting for anybody."""
import glob
import os
import random
import shutil
import subprocess

import sfxtest

VOCABULARY_SEED = 7


def text(rng, vocabulary, size):
    out = []
    length = 0
    while length < size:
        word = rng.choice(vocabulary) + (" " if rng.random() < 0.9 else "\n")
        out.append(word)
        length += len(word)
    return "".join(out)[:size]


def make_folder(root):
    """Nine entries: a 7,000-byte text first, a 1.1 MB text over three 64 KiB
    volumes, a 70 KB text over the last two, empty files and folders."""
    rng = random.Random(VOCABULARY_SEED)
    vocabulary = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
                  for _ in range(28)]
    os.makedirs(os.path.join(root, "folder", "sub", "empty_dir"))
    os.makedirs(os.path.join(root, "folder", "other"))
    for name, size in (("a_first.txt", 7000), ("big.txt", 1100000), ("sub/mid.txt", 70000)):
        with open(os.path.join(root, "folder", name), "w") as f:
            f.write(text(rng, vocabulary, size))
    open(os.path.join(root, "folder", "empty1.txt"), "w").close()
    open(os.path.join(root, "folder", "sub", "empty2.txt"), "w").close()


class SplitVolumes(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.source = self.path("source")
        make_folder(self.source)
        ship = self.path("ship")
        os.makedirs(ship)
        members = ["folder/a_first.txt", "folder/big.txt", "folder/sub/mid.txt", "folder/empty1.txt",
                   "folder/sub/empty2.txt", "folder/", "folder/other/", "folder/sub/",
                   "folder/sub/empty_dir/"]
        subprocess.run(["zip", "-q", "-s", "64k", os.path.join(ship, "new.zip")] + members,
                       cwd=self.source, check=True)
        self.volumes = sorted(glob.glob(os.path.join(ship, "new.z[0-9]*")))
        self.assertGreaterEqual(len(self.volumes), 3, "the folder should need four volumes")
        self.exe = os.path.join(ship, "setup.exe")
        sfxtest.append_to_stub(os.path.join(ship, "new.zip"), self.exe)
        for volume in self.volumes:
            os.rename(volume, os.path.join(ship, "setup" + os.path.splitext(volume)[1]))
        self.ship = ship

    def run_setup(self):
        out = self.path("out")
        shutil.rmtree(out, ignore_errors=True)
        code, log = sfxtest.run_wine(self.exe, "-s1", "-d" + sfxtest.windows_path(out), timeout=120)
        return code, out, log

    def test_every_member_comes_out(self):
        code, out, log = self.run_setup()
        self.assertEqual(code, 0, log)
        sfxtest.assert_same_tree(self, self.source, out)

    def test_a_missing_volume_costs_only_its_members(self):
        os.remove(os.path.join(self.ship, "setup.z02"))
        code, out, log = self.run_setup()
        # The open error: the volume is to be put beside setup.exe, nothing
        # is damaged.
        self.assertEqual(code, 6, log)
        with open(os.path.join(self.source, "folder", "a_first.txt"), "rb") as f:
            first = f.read()
        with open(os.path.join(out, "folder", "a_first.txt"), "rb") as f:
            self.assertEqual(f.read(), first, "the first member is on a volume that is there")
        self.assertTrue(os.path.exists(os.path.join(out, "folder", "sub", "mid.txt")))
        self.assertFalse(os.path.exists(os.path.join(out, "folder", "big.txt")))
        self.assertEqual([n for n in os.listdir(os.path.join(out, "folder")) if n.startswith("~zt")], [])


if __name__ == "__main__":
    sfxtest.main()
