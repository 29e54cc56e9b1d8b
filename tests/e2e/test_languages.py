"""The program's own language. Under a German or an English user language
(Wine takes it from the locale; OSTREL_LANG sets it for one run) the
captions, buttons, prompts and log lines come in that language; under an
Italian one they are exactly the texts the program always had. A language's
message block (translations/<code>.txt, what mksfx --lang appends) wins over
the user's language, since its keys are the Italian texts'."""
import os
import subprocess

import sfxtest

USER_LANGUAGES = {"it": "it_IT.UTF-8", "de": "de_DE.UTF-8", "en": "en_US.UTF-8"}
IDOK, IDCANCEL = 1, 2
STATUS, BROWSE, PROGRESS_LABEL = 101, 103, 107
REPLACE_NAME, OLD_SIZE, OLD_TIME, YES, YES_ALL, NO = 101, 104, 106, 108, 111, 109

# What a user sees, written out rather than read from the resources, so that
# a text lost or mixed up between languages shows here. Without a setup
# program the start dialog offers to extract: its button and progress label
# come from the string table, the rest from the dialog.
START = {
    "it": ("Archivio auto-estraente Ostrel", "&Estrai", "&Annulla", "S&foglia...", "&Cartella di destinazione",
           "Progresso estrazione"),
    "de": ("Selbstentpackendes Ostrel-Archiv", "&Entpacken", "&Abbrechen", "&Durchsuchen...", "&Zielordner",
           "Fortschritt des Entpackens"),
    "en": ("Ostrel self-extracting archive", "&Extract", "&Cancel", "B&rowse...", "&Destination folder",
           "Extraction progress"),
}
REPLACE = {
    "it": ("Conferma sostituzione file", "&Si", "Si a &Tutti", "bytes", "modificato il "),
    "de": ("Ersetzen der Datei best\u00e4tigen", "&Ja", "Ja, &alle", "Bytes", "ge\u00e4ndert am "),
    "en": ("Confirm file replace", "&Yes", "Yes to &All", "bytes", "modified on "),
}


class Languages(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "a.txt"), "wb") as f:
            f.write(b"NEW " * 500)

    def drive_in(self, language, exe, args, steps):
        return sfxtest.drive(exe, args, steps, extra_env={"OSTREL_LANG": USER_LANGUAGES[language]})

    def test_start_dialog_in_the_users_language(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        for language, (caption, install, cancel, browse, status, progress) in START.items():
            with self.subTest(language):
                r = self.drive_in(language, exe, [],
                                  ["wait:" + caption, "caption", "text:%d" % IDOK, "text:%d" % IDCANCEL,
                                   "text:%d" % BROWSE, "text:%d" % STATUS, "text:%d" % PROGRESS_LABEL,
                                   "click:%d" % IDCANCEL, "exit"])
                self.assertEqual(r["caption"], [caption])
                self.assertEqual([r["text %d" % i][0] for i in (IDOK, IDCANCEL, BROWSE, STATUS, PROGRESS_LABEL)],
                                 [install, cancel, browse, status, progress])
                self.assertEqual(r["exit"], ["255"])

    def test_prompt_and_log_lines_in_the_users_language(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe)
        for language, (caption, yes, yes_all, bytes_word, modified) in REPLACE.items():
            with self.subTest(language):
                out = self.path("out-" + language)
                os.makedirs(out)
                with open(os.path.join(out, "a.txt"), "wb") as f:
                    f.write(b"OLD")
                log = self.path("run-%s.log" % language)
                r = self.drive_in(language, exe,
                                  ["-s1", "-d" + sfxtest.windows_path(out), "-l" + sfxtest.windows_path(log)],
                                  ["wait:" + caption, "text:%d" % YES, "text:%d" % YES_ALL, "text:%d" % OLD_SIZE,
                                   "text:%d" % OLD_TIME, "click:%d" % NO, "gone", "exit"])
                self.assertEqual([r["text %d" % YES][0], r["text %d" % YES_ALL][0]], [yes, yes_all])
                self.assertEqual(r["text %d" % OLD_SIZE], ["3 " + bytes_word])
                self.assertTrue(r["text %d" % OLD_TIME][0].startswith(modified), r["text %d" % OLD_TIME])
                self.assertEqual(r["exit"], ["0"])
                texts = sfxtest.string_table(language)
                self.assertIn(texts["IDS_EXTRACTING_TO"] % sfxtest.windows_path(out), sfxtest.read_log_lines(log))

    def setup_with_block(self, code):
        """A setup.exe carrying translations/<code>.txt between the stub and the
        archive, as mksfx --lang puts it."""
        archive = self.path("a.zip")
        subprocess.run(["zip", "-q", "-r", archive, "."], cwd=self.payload, check=True)
        exe = self.path("setup-%s.exe" % code)
        with open(exe, "wb") as f:
            for piece in (sfxtest.stub_path(), os.path.join(sfxtest.ROOT, "translations", code + ".txt"), archive):
                with open(piece, "rb") as p:
                    f.write(p.read())
        return exe

    def test_a_languages_block_wins_over_the_users_language(self):
        exe = self.setup_with_block("de")
        caption, install, cancel, browse, status, progress = START["de"]
        for language in ("it", "en"):
            with self.subTest(language):
                r = self.drive_in(language, exe, [],
                                  ["wait:" + caption, "text:%d" % IDOK, "text:%d" % IDCANCEL, "text:%d" % BROWSE,
                                   "text:%d" % STATUS, "text:%d" % PROGRESS_LABEL, "click:%d" % IDCANCEL, "exit"])
                self.assertEqual([r["text %d" % i][0] for i in (IDOK, IDCANCEL, BROWSE, STATUS, PROGRESS_LABEL)],
                                 [install, cancel, browse, status, progress])

    def test_a_languages_block_translates_log_lines(self):
        exe = self.setup_with_block("fr")
        out = self.path("out")
        log = self.path("run.log")
        code = sfxtest.run_unattended(exe, ["-s1", "-d" + sfxtest.windows_path(out), "-l" + sfxtest.windows_path(log)],
                                      extra_env={"OSTREL_LANG": USER_LANGUAGES["de"]})
        self.assertEqual(code, 0)
        self.assertEqual(sfxtest.read_log_lines(log),
                         [sfxtest.string_table("fr")["IDS_EXTRACTING_TO"] % sfxtest.windows_path(out)])


if __name__ == "__main__":
    sfxtest.main()
