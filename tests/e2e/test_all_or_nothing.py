"""An update over an installed version is all or nothing: a member that fails
its check, Cancel, a file held open by another program during the commit
and a process killed during the run or the commit each leave the old tree
(or, once the next run has finished the commit, the new one), byte for byte,
and never a mix of the two."""
import os
import shutil
import tempfile

import sfxtest

CAPTION = "Archivio auto-estraente Ostrel"
IDOK, IDCANCEL = 1, 2
STAGING = "~ostrel-staging.tmp"
DAMAGED_MARKER = b"MIDDLE-MEMBER:"
EXIT_DAMAGED, EXIT_CREATE, EXIT_USER_BREAK = 3, 9, 255
MANY = 800
BIG = 6 * 1024 * 1024


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def tool(name):
    return os.path.join(sfxtest.BUILD, "bin", name + ".exe")


class AllOrNothing(sfxtest.SfxTestCase):
    # The payloads and both setup.exe are built once for the whole module:
    # every case reads them and none changes them.
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="ostrel-e2e-aon-")
        old = {
            "app.exe": b"old app\n" * 500,
            "lib/a.dll": b"old a\n" * 300,
            "lib/only-in-old.txt": b"not in the new version\n",
            "data/settings.ini": b"[old]\n",
        }
        # Small files that the update replaces: the commit renames each twice,
        # which gives a kill in the commit something to land in.
        old.update({"many/f%04d.txt" % i: b"old %d\n" % i for i in range(MANY)})
        new = {
            "app.exe": b"new app\n" * 900,
            "lib/a.dll": b"new a\n" * 400,
            "lib/b.dll": DAMAGED_MARKER + os.urandom(4000),
            "data/settings.ini": b"[new]\n",
            "docs/guide/readme.txt": b"a folder the old version did not have\n",
            # Large enough that a run lasts long enough for Cancel and a kill.
            "zz-big.bin": os.urandom(BIG),
        }
        new.update({"many/f%04d.txt" % i: b"new %d\n" % i for i in range(MANY)})
        shared = lambda name: os.path.join(cls.shared, name)
        write_tree(shared("old-payload"), old)
        write_tree(shared("new-payload"), new)
        cls.old_setup = shared("old-setup.exe")
        cls.new_setup = shared("setup.exe")
        sfxtest.pack(shared("old-payload"), cls.old_setup, stored=True)
        sfxtest.pack(shared("new-payload"), cls.new_setup, stored=True)
        # What the destination must hold: the old version as installed, and
        # the new one over it (the old version's own files stay).
        cls.expected_old = shared("expected-old")
        cls.expected_new = shared("expected-new")
        write_tree(cls.expected_old, old)
        write_tree(cls.expected_new, dict(old, **new))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, ignore_errors=True)

    def install_old(self, name):
        """A destination holding the old version. The old setup.exe installs it
        (and is checked to) once; the other cases start from a copy of that
        tree, which is the same on disk and saves a run under Wine."""
        dest = self.path(name)
        shutil.copytree(self.expected_old, dest)
        return dest

    def update_args(self, dest):
        return ["-s1", "-o+", "-d" + sfxtest.windows_path(dest)]

    def assert_tree(self, expected, dest):
        self.assertFalse(os.path.exists(os.path.join(dest, STAGING)), "the staging folder is left")
        sfxtest.assert_same_tree(self, expected, dest)

    def test_update_over_the_old_version_leaves_the_new_one(self):
        dest = self.path("dest")
        code, output = sfxtest.run_wine(self.old_setup, "-s1", "-d" + sfxtest.windows_path(dest))
        self.assertEqual(code, 0, output)
        sfxtest.assert_same_tree(self, self.expected_old, dest)
        code, output = sfxtest.run_wine(self.new_setup, *self.update_args(dest))
        self.assertEqual(code, 0, output)
        self.assert_tree(self.expected_new, dest)

    def test_member_with_a_bad_crc_leaves_the_old_version(self):
        damaged = self.path("damaged.exe")
        shutil.copyfile(self.new_setup, damaged)
        sfxtest.flip_byte_in(damaged, DAMAGED_MARKER)
        dest = self.install_old("dest")
        code, output = sfxtest.run_wine(damaged, *self.update_args(dest))
        self.assertEqual(code, EXIT_DAMAGED, output)
        self.assert_tree(self.expected_old, dest)

    def test_cancel_during_the_run_leaves_the_old_version(self):
        dest = self.install_old("dest")
        r = sfxtest.drive(self.new_setup, ["-o+", "-d" + sfxtest.windows_path(dest)],
                          ["wait:" + CAPTION, "click:%d" % IDOK, "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(r["exit"], [str(EXIT_USER_BREAK)])
        self.assert_tree(self.expected_old, dest)

    def test_file_held_open_during_the_commit_leaves_the_old_version(self):
        dest = self.install_old("dest")
        held = sfxtest.windows_path(os.path.join(dest, "lib", "a.dll"))
        code, output = sfxtest.run_wine(tool("hold-file"), held, sfxtest.windows_path(self.new_setup),
                                        *self.update_args(dest))
        self.assertEqual(code, EXIT_CREATE, output)
        self.assert_tree(self.expected_old, dest)
        # Once the file is free, the same setup.exe goes through.
        code, output = sfxtest.run_wine(self.new_setup, *self.update_args(dest))
        self.assertEqual(code, 0, output)
        self.assert_tree(self.expected_new, dest)

    def test_killed_during_the_run_or_the_commit_then_run_again(self):
        cases = [
            # While the large member is written: nothing is in place yet.
            ("during the run", [STAGING, "new", "zz-big.bin"], 5, self.expected_old),
            # At the commit's first rename (the old app.exe put aside): the
            # journal is whole, and the renames are under way.
            ("during the commit", [STAGING, "old", "app.exe"], 0, None),
        ]
        for name, watched, delay, before_rerun in cases:
            with self.subTest(name):
                dest = self.install_old("dest-" + name.replace(" ", "-"))
                code, output = sfxtest.run_wine(tool("kill-when"),
                                                sfxtest.windows_path(os.path.join(dest, *watched)), str(delay),
                                                sfxtest.windows_path(self.new_setup), *self.update_args(dest))
                self.assertEqual(code, 0, output)
                self.assertIn("killed", output)
                if before_rerun is not None:
                    # Nothing outside the staging folder changed.
                    shutil.rmtree(os.path.join(dest, STAGING))
                    sfxtest.assert_same_tree(self, before_rerun, dest)
                code, output = sfxtest.run_wine(self.new_setup, *self.update_args(dest))
                self.assertEqual(code, 0, output)
                self.assert_tree(self.expected_new, dest)

    def test_any_setup_exe_finishes_a_commit_it_finds_interrupted(self):
        # The old version's own setup.exe, run after the new one was killed in
        # its commit: it first completes the new version, then puts its own
        # files over it, as a re-install of the old version does.
        dest = self.install_old("dest")
        # The kill waits for the first rename of the commit (the old app.exe
        # put aside): the journal is whole by then. Waiting for the journal
        # alone could kill before its end line, and that run is discarded.
        aside = os.path.join(dest, STAGING, "old", "app.exe")
        code, output = sfxtest.run_wine(tool("kill-when"), sfxtest.windows_path(aside),
                                        "0", sfxtest.windows_path(self.new_setup), *self.update_args(dest))
        self.assertEqual(code, 0, output)
        code, output = sfxtest.run_wine(self.old_setup, *self.update_args(dest))
        self.assertEqual(code, 0, output)
        expected = self.path("expected-old-over-new")
        shutil.copytree(self.expected_new, expected)
        shutil.copytree(self.expected_old, expected, dirs_exist_ok=True)
        self.assert_tree(expected, dest)


if __name__ == "__main__":
    sfxtest.main()
