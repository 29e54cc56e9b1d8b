"""-? and /? show the switches and the exit codes in the user's language and
start nothing: no folder is made, nothing is extracted, the exit code is 0.
The help goes to the standard output the program was given (a file here),
else to the console it was started from, else into a message box."""
import os

import sfxtest

USER_LANGUAGES = {"it": "it_IT.UTF-8", "de": "de_DE.UTF-8", "en": "en_US.UTF-8", "fr": "fr_FR.UTF-8",
                  "es": "es_ES.UTF-8"}
PARTS = ("IDS_USAGE_SWITCHES1", "IDS_USAGE_SWITCHES2", "IDS_USAGE_EXIT_CODES")


def help_lines(language, name):
    """(lead, meaning) of every switch and exit code line, and the plain
    lines, of a language's help as its resource script has them, for a
    program file called name."""
    texts = sfxtest.string_table(language)
    pairs, plain = [], [texts["IDS_USAGE_LINE"].replace("%s", name)]
    for part in PARTS:
        for line in texts[part].split("\n"):
            lead, tab, meaning = line.partition("\t")
            if tab:
                pairs.append((lead, meaning))
            else:
                plain.append(line)
    return pairs, plain


class SwitchHelp(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "a.txt"), "wb") as f:
            f.write(b"data " * 100)
        self.exe = self.path("setup.exe")
        # The script would extract without a question: only the help can stop it.
        sfxtest.pack(payload, self.exe, script="Silent=1\nOverwrite=1\n")
        self.destination = self.path("out")

    def assert_nothing_extracted(self):
        self.assertFalse(os.path.exists(self.destination), "the help started a run")

    def assert_laid_out(self, lines, language, name="setup.exe"):
        """Every line of the help is printed, each meaning after its switch or
        code, the meanings of short leads in one column."""
        pairs, plain = help_lines(language, name)
        lines = [line.rstrip("\r") for line in lines if line.strip()]
        for text in plain:
            self.assertIn(text, lines)
        columns = set()
        for lead, meaning in pairs:
            found = [line for line in lines if line.startswith(lead + " ") and line.endswith(" " + meaning)]
            self.assertEqual(len(found), 1, (lead, meaning, lines))
            column = len(found[0]) - len(meaning)
            self.assertGreaterEqual(column, len(lead) + 2)
            if len(lead) <= 20:
                columns.add(column)
        self.assertEqual(len(columns), 1, "meanings not in one column: %s" % sorted(columns))

    def test_help_to_the_given_output_and_to_the_console(self):
        # (switch, where, user language)
        cases = [("/?", "file", "it"), ("-?", "file", "en"), ("-?", "console", "de"), ("/?", "console", "es")]
        for switch, where, language in cases:
            with self.subTest(switch=switch, where=where, language=language):
                env = {"OSTREL_LANG": USER_LANGUAGES[language]}
                args = [switch, "-d" + sfxtest.windows_path(self.destination), "-s1"]
                if where == "file":
                    code, output = sfxtest.run_wine(self.exe, *args, extra_env=env)
                    self.assertEqual(code, 0, output)
                    lines = output.split("\n")
                else:
                    r = sfxtest.drive(self.exe, args, ["exit", "console"], output="console", extra_env=env)
                    self.assertEqual(r["exit"], ["0"])
                    lines = r.get("console", [])
                self.assert_laid_out(lines, language)
                self.assert_nothing_extracted()

    def test_help_in_a_box_without_a_console(self):
        for language in ("it", "fr"):
            with self.subTest(language):
                texts = sfxtest.string_table(language)
                r = sfxtest.drive(self.exe, ["/?", "-d" + sfxtest.windows_path(self.destination)],
                                  ["box", "exit"], output="none",
                                  extra_env={"OSTREL_LANG": USER_LANGUAGES[language]})
                self.assertEqual(r["boxcaption"], [texts["IDS_USAGE_TITLE"]])
                shown = r["box"][0].replace("\\n", "\n")
                self.assertTrue(shown.startswith(texts["IDS_USAGE_LINE"].replace("%s", "setup.exe") + "\n\n"))
                for part in PARTS:
                    self.assertIn(texts[part], shown)
                self.assertEqual(r["exit"], ["0"])
                self.assert_nothing_extracted()

    def test_a_language_block_wins_and_other_switches_stay_ignored(self):
        # The Spanish block appended as mksfx --lang does, on an Italian system;
        # an unknown switch beside the help changes nothing.
        with open(os.path.join(sfxtest.ROOT, "translations", "es.txt"), "rb") as f:
            block = f.read()
        relative = self.path("relative.exe")
        sfxtest.pack(self.path("payload"), relative, script="Silent=1\nOverwrite=1\n", relative=True)
        exe = self.path("setup-es.exe")
        with open(relative, "rb") as f:
            whole = f.read()
        stub_size = os.path.getsize(sfxtest.stub_path())
        with open(exe, "wb") as f:
            f.write(whole[:stub_size] + block + whole[stub_size:])
        code, output = sfxtest.run_wine(exe, "-x", "-?", "-d" + sfxtest.windows_path(self.destination))
        self.assertEqual(code, 0, output)
        self.assert_laid_out(output.split("\n"), "es", "setup-es.exe")
        self.assert_nothing_extracted()


if __name__ == "__main__":
    sfxtest.main()
