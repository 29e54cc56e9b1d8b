"""The -t switch, as a deployment tool uses it to check a downloaded
setup.exe before running it: every member is read and checked (its CRC, an
AES member's authentication code, the declared sizes), nothing is written
anywhere and no script action runs, and the exit code is the one an
extraction would have ended with. With -l the log has a line for each file
member; with -s1 no window appears, not even the password prompt; without
it, only a box with the result."""
import os
import shutil
import struct
import zipfile
import zlib

import sfxtest
from test_encrypted_members import PASSWORD, WRONG_PASSWORD_LINE, generate_aes_archives

TEXTS = sfxtest.string_table()
AES_FILES = ["small.txt", "empty.txt", "noise.bin", "dir\\text.txt"]
MEMBERS = {"a.txt": b"first member\n", "sub/b.txt": b"DEFLATED " * 900, "c.bin": bytes(range(256)) * 40}


class TestSwitch(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.start = self.path("start")  # the current folder of each run
        self.dest = self.path("dest")
        self.log = self.path("test.log")
        self.runs = self.path("runs.log")  # what record-args saw started
        os.environ["RECORDARGS_FILE"] = sfxtest.windows_path(self.runs)

    def tearDown(self):
        os.environ.pop("RECORDARGS_FILE", None)
        super().tearDown()

    def exe_for(self, archive, name):
        exe = self.path(name + ".exe")
        sfxtest.append_to_stub(archive, exe)
        return exe

    def zip_exe(self, name, damage=None, cut=False):
        """A setup.exe whose script would make a folder, ask for a licence
        and start programs before and after: a test does none of it. damage
        names a member whose CRC is made wrong; cut ends the file inside the
        central directory."""
        recorder = sfxtest.windows_path(os.path.join(sfxtest.BUILD, "bin", "record-args.exe"))
        script = ("Path=%s\r\nLicense=Terms\r\n{\r\nAccept.\r\n}\r\nPresetup=\"%s\" pre\r\n"
                  "Setup=\"%s\" post\r\n" % (sfxtest.windows_path(self.path("script-path")), recorder, recorder))
        archive = self.path(name + ".zip")
        with zipfile.ZipFile(archive, "w", compression=zipfile.ZIP_DEFLATED) as z:
            z.writestr("sub/", b"")
            for member, data in MEMBERS.items():
                z.writestr(member, data)
            z.comment = script.encode("cp1252")
            central = z.start_dir
        with open(archive, "rb") as f:
            raw = f.read()
        if damage is not None:
            crc = struct.pack("<I", zlib.crc32(MEMBERS[damage]))
            self.assertEqual(raw.count(crc), 2)  # the local and the central record
            raw = raw.replace(crc, struct.pack("<I", zlib.crc32(MEMBERS[damage]) ^ 1))
        with open(archive, "wb") as f:
            f.write(raw[:central + 20] if cut else raw)
        return self.exe_for(archive, name)

    def run_test(self, exe, *switches):
        shutil.rmtree(self.start, ignore_errors=True)
        os.makedirs(self.start)
        for leftover in (self.log, self.runs):
            if os.path.exists(leftover):
                os.remove(leftover)
        return sfxtest.run_unattended(exe, ["-t", "-s1", "-d" + sfxtest.windows_path(self.dest),
                                            "-l" + sfxtest.windows_path(self.log), *switches], cwd=self.start)

    def test_checks_every_member_and_writes_nothing(self):
        aes = self.path("aes")
        generate_aes_archives(aes)
        aes_exe = lambda archive: lambda: self.exe_for(os.path.join(aes, archive), archive)  # noqa: E731
        cases = [
            # (label, setup.exe, switches, exit code, the files that passed
            #  in the log's order, another line the log must hold)
            ("sound archive", lambda: self.zip_exe("sound"), [], 0, ["a.txt", "sub\\b.txt", "c.bin"], None),
            ("damaged member", lambda: self.zip_exe("crc", damage="sub/b.txt"), [], 3, ["a.txt", "c.bin"],
             TEXTS["IDS_CRC_FAILED"] % "sub\\b.txt"),
            ("archive cut short", lambda: self.zip_exe("cut", cut=True), [], 3, [], TEXTS["IDS_ARCHIVE_DAMAGED"]),
            ("AES members", aes_exe("ae2-aes256-deflate.zip"), ["-p" + PASSWORD], 0, AES_FILES, None),
            ("AES, wrong password", aes_exe("ae1-aes128-stored.zip"), ["-pSegreto-43"], 1, [], WRONG_PASSWORD_LINE),
            ("AES, damaged authentication code", aes_exe("bad-code.zip"), ["-p" + PASSWORD], 3,
             [n for n in AES_FILES if n != "noise.bin"], TEXTS["IDS_CRC_FAILED_ENCRYPTED"] % "noise.bin"),
            # Hidden, and no password: nobody is asked, and the log says why
            # the member was not checked.
            ("AES, no password", aes_exe("ae2-aes128-stored.zip"), [], 1, [],
             TEXTS["IDS_PASSWORD_NOT_GIVEN"] % AES_FILES[0]),
        ]
        passed_line = TEXTS["IDS_TEST_MEMBER_OK"]
        prefix = passed_line[:passed_line.index("%s")]
        for label, make, switches, code, passed, line in cases:
            with self.subTest(label):
                exe = make()
                self.assertEqual(self.run_test(exe, *switches), code)
                lines = sfxtest.read_log_lines(self.log)
                # One line for each file that passed, and none for another.
                self.assertEqual([n for n in lines if n.startswith(prefix)], [passed_line % n for n in passed])
                if line is not None:
                    self.assertIn(line, lines)
                # Nothing written: no destination (neither -d nor the
                # script's Path), nothing in the current folder, where a
                # temporary file would go; no program started.
                self.assertFalse(os.path.exists(self.dest))
                self.assertFalse(os.path.exists(self.path("script-path")))
                self.assertEqual(os.listdir(self.start), [])
                self.assertFalse(os.path.exists(self.runs))

    def test_without_s1_only_a_box_tells_the_result(self):
        cases = [
            ("sound archive", self.zip_exe("sound"), "0", TEXTS["IDS_TEST_PASSED"]),
            ("damaged member", self.zip_exe("crc", damage="c.bin"), "3", TEXTS["IDS_TEST_FAILED"] % 3),
        ]
        for label, exe, code, text in cases:
            with self.subTest(label):
                # No start dialog and no licence come first: the box is the
                # first window, and the run ends when it is answered.
                r = sfxtest.drive(exe, ["-t", "-d" + sfxtest.windows_path(self.dest)], ["box", "exit"])
                self.assertEqual(r["box"], [text])
                self.assertEqual(r["exit"], [code])
                self.assertFalse(os.path.exists(self.dest))
                self.assertFalse(os.path.exists(self.runs))


if __name__ == "__main__":
    sfxtest.main()
