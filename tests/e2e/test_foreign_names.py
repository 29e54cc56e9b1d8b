"""Archives made on systems that allow any character in a name: a setup.exe
writes each member Windows could not store under its name with '_' for each
forbidden character, says so in the log with a plain line, and ends with
exit code 0; two names that become one meet the overwrite switch like any
existing file."""
import os
import zipfile

import sfxtest

TEXTS = sfxtest.string_table()


def make_archive(path, members):
    with zipfile.ZipFile(path, "w") as zf:
        for name, data in members:
            zf.writestr(zipfile.ZipInfo(name, (2021, 6, 15, 12, 30, 44)), data)


class ForeignNames(sfxtest.SfxTestCase):
    def run_setup(self, members, *switches):
        archive = self.path("foreign.zip")
        make_archive(archive, members)
        exe = self.path("setup.exe")
        sfxtest.append_to_stub(archive, exe)
        out = self.path("out")
        log = self.path("run.log")
        code = sfxtest.run_unattended(exe, ["-s1", *switches, "-d" + sfxtest.windows_path(out),
                                            "-l" + sfxtest.windows_path(log)])
        return code, out, sfxtest.read_log_lines(log)

    def test_forbidden_characters_become_underscores(self):
        members = [("What's new?.txt", b"news"), ("a|b", b"pipe"), ('say "hi" <now>*', b"quotes"),
                   ("tab\there.txt", b"tab"), ("dir:one/inner?.txt", b"inner"), ("plain.txt", b"plain")]
        code, out, lines = self.run_setup(members)
        self.assertEqual(code, 0, lines)
        written = {"What's new_.txt": b"news", "a_b": b"pipe", "say _hi_ _now__": b"quotes",
                   "tab_here.txt": b"tab", "dir_one/inner_.txt": b"inner", "plain.txt": b"plain"}
        self.assertEqual(sfxtest.tree(out), set(written) | {"dir_one/"})
        for name, data in written.items():
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        # One plain line per changed name (no error prefix), the tab as its picture.
        changed = [("What's new?.txt", "What's new_.txt"), ("a|b", "a_b"),
                   ('say "hi" <now>*', "say _hi_ _now__"), ("tab\u2409here.txt", "tab_here.txt"),
                   ("dir:one\\inner?.txt", "dir_one\\inner_.txt")]
        notes = [TEXTS["IDS_NAME_CHANGED"] % pair for pair in changed]
        self.assertEqual([line for line in lines if line in notes], notes, lines)
        self.assertFalse([line for line in lines if line.startswith(TEXTS["IDS_LOG_ERROR_LINE"] % "")], lines)

    def test_names_made_equal_meet_the_overwrite_switch(self):
        members = [("a?b", b"first"), ("a*b", b"second")]
        for switch, kept in (("-o+", b"second"), ("-o-", b"first")):
            with self.subTest(switch=switch):
                code, out, lines = self.run_setup(members, switch)
                self.assertEqual(code, 0, lines)
                self.assertEqual(sfxtest.tree(out), {"a_b"})
                with open(os.path.join(out, "a_b"), "rb") as f:
                    self.assertEqual(f.read(), kept)
                os.remove(os.path.join(out, "a_b"))
                os.remove(self.path("run.log"))


if __name__ == "__main__":
    sfxtest.main()
