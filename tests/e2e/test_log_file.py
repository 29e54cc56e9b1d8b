"""The -l<file> switch: every line of the run's log goes to the file as UTF-8,
one line each with CR LF, after what the file already held; a relative name
means the folder the program was started in, not the destination it moves
to; a file that cannot be opened does not stop the run, and the log window
says so."""
import os

import sfxtest

TEXTS = sfxtest.string_table()
CAPTION = "Archivio auto-estraente Ostrel"
IDOK, LOG = 1, 104


class LogFile(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "a.txt"), "wb") as f:
            f.write(b"GOOD-MEMBER " * 100)
        # An accented name, and data that is damaged below: the line about it
        # has an accent of its own from the string table ("Integrità").
        with open(os.path.join(self.payload, "perch\u00e9.txt"), "wb") as f:
            f.write(b"DAMAGED-MEMBER " * 100)
        self.exe = self.path("setup.exe")
        sfxtest.pack(self.payload, self.exe, stored=True)
        sfxtest.flip_byte_in(self.exe, b"DAMAGED-MEMBER")

    def test_lines_are_utf8_and_appended(self):
        out = self.path("destinazione \u00e8")
        log = self.path("run.log")
        with open(log, "wb") as f:
            f.write(b"earlier\r\n")
        for _ in range(2):
            # -o+: the second run finds the first one's files.
            code = sfxtest.run_unattended(self.exe, ["-s1", "-o+", "-d" + sfxtest.windows_path(out),
                                                     "-l" + sfxtest.windows_path(log)])
            self.assertEqual(code, 3)
        # The destination has a blank: the start line quotes it.
        one_run = [TEXTS["IDS_EXTRACTING_TO"] % ('"%s"' % sfxtest.windows_path(out)),
                   TEXTS["IDS_CRC_FAILED"] % "perch\u00e9.txt"]
        lines = sfxtest.read_log_lines(log)
        self.assertEqual(lines[0], "earlier")
        # Both runs, in order, after what was there.
        self.assertEqual([line for line in lines[1:] if line in one_run], one_run * 2, lines)

    def test_relative_name_means_the_starting_folder(self):
        start = self.path("start")
        os.makedirs(start)
        out = self.path("out")
        code = sfxtest.run_unattended(self.exe, ["-s1", "-d" + sfxtest.windows_path(out), "-llogs.txt"],
                                      cwd=start)
        self.assertEqual(code, 3)
        self.assertFalse(os.path.exists(os.path.join(out, "logs.txt")))
        lines = sfxtest.read_log_lines(os.path.join(start, "logs.txt"))
        self.assertIn(TEXTS["IDS_CRC_FAILED"] % "perch\u00e9.txt", lines)

    def test_file_that_cannot_be_opened(self):
        missing = sfxtest.windows_path(self.path("no such folder", "run.log"))
        # The run goes on with its own outcome: here the damaged member's 3.
        out = self.path("hidden")
        code = sfxtest.run_unattended(self.exe, ["-s1", "-d" + sfxtest.windows_path(out), "-l" + missing])
        self.assertEqual(code, 3)
        self.assertTrue(os.path.exists(os.path.join(out, "a.txt")))
        self.assertFalse(os.path.exists(self.path("no such folder")))
        # Where there is a window, its log names the file (a plain line that
        # counts as no error of the run).
        out = self.path("shown")
        r = sfxtest.drive(self.exe, ["-s2", "-d" + sfxtest.windows_path(out), "-l" + missing],
                          ["box", "wait:" + CAPTION, "text:%d" % LOG, "click:%d" % IDOK, "exit"])
        self.assertEqual(r["exit"], ["3"])
        # (The driver shows the control's line ends as "\\n".)
        self.assertIn(TEXTS["IDS_LOG_FILE_FAILED"] % missing + "\\n", r["text 104"][0])


if __name__ == "__main__":
    sfxtest.main()
