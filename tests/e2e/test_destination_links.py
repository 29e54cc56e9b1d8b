"""Links already in the destination are never written or deleted through.
The links are Unix symbolic links made beside the running program: Wine
shows a link to a folder as a reparse point (it gives no reparse tag), which
is what the program looks for. A link to a file looks like a plain file
under Wine, so only folder links can be shown here; the engine's native
tests cover both kinds."""
import os

import sfxtest

EXIT_CREATE = 9


class DestinationLinks(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.outside = self.path("outside")
        os.makedirs(os.path.join(self.outside, "sub"))
        for name in ("keep.txt", "old.tmp", os.path.join("sub", "deep.tmp")):
            with open(os.path.join(self.outside, name), "w") as f:
                f.write("beside the destination")
        self.before = sfxtest.tree(self.outside)
        self.dest = self.path("dest")
        os.makedirs(os.path.join(self.dest, "real"))
        os.symlink(self.outside, os.path.join(self.dest, "linked"))
        os.symlink(self.outside, os.path.join(self.dest, "real", "inner"))

    def run_setup(self, members, script=None):
        payload = self.path("payload")
        for name in members:
            os.makedirs(os.path.dirname(os.path.join(payload, name)), exist_ok=True)
            with open(os.path.join(payload, name), "w") as f:
                f.write("member " + name)
        exe = self.path("setup.exe")
        sfxtest.pack(payload, exe, script=script)
        return sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(self.dest))

    def assert_outside_untouched(self):
        self.assertEqual(sfxtest.tree(self.outside), self.before)
        with open(os.path.join(self.outside, "keep.txt")) as f:
            self.assertEqual(f.read(), "beside the destination")

    def test_members_behind_a_link_are_create_errors_and_nothing_is_put_in_place(self):
        before = sfxtest.tree(self.dest)
        code, output = self.run_setup(["a.txt", "linked/new.txt", "linked/deeper/new.txt",
                                       "real/inner/new.txt", "real/b.txt"])
        self.assertEqual(code, EXIT_CREATE, output)
        self.assert_outside_untouched()
        # The destination was there before the run: a run with failed members
        # is all or nothing, and the members that did come out are not put in
        # place either.
        self.assertEqual(sfxtest.tree(self.dest), before)

    def test_delete_never_deletes_through_a_link(self):
        # A mask through a link, a link that matches, a folder with a link in it.
        script = "Delete=linked\\*.tmp\r\nDelete=linked\\sub\\*\r\nDelete=real\r\nDelete=*\r\n"
        code, output = self.run_setup(["a.txt"], script=script)
        self.assertEqual(code, 0, output)
        self.assert_outside_untouched()
        with open(os.path.join(self.dest, "a.txt")) as f:
            self.assertEqual(f.read(), "member a.txt")


if __name__ == "__main__":
    sfxtest.main()
