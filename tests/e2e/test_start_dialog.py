"""The start dialog driven like a user would: captions and button texts,
Install into a chosen folder, Pause and Cancel, a damaged member keeping the
dialog open with the summary box, a destination that cannot be made, and a
message block that translates, rescales and mirrors the dialog."""
import os
import subprocess
import zlib

import sfxtest

CAPTION = "Archivio auto-estraente Ostrel"
IDOK, IDCANCEL = 1, 2
STATUS, PATH, BROWSE, LOG, PROGRESS_LABEL = 101, 102, 103, 104, 107
FOLDER_PICKER = "Sfoglia cartelle"  # the system's folder picker: Wine's caption in the Italian user language


class StartDialog(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(os.path.join(self.payload, "sub"))
        with open(os.path.join(self.payload, "a.txt"), "wb") as f:
            f.write(b"GOOD-MEMBER " * 1000)
        with open(os.path.join(self.payload, "sub", "b.txt"), "wb") as f:
            f.write(b"SECOND-MEMBER " * 1000)

    def test_texts_without_setup_line_and_cancel_before_start(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        out = self.path("never")
        r = sfxtest.drive(exe, ["-d" + sfxtest.windows_path(out)],
                          ["wait:" + CAPTION, "caption", "text:%d" % IDOK, "text:%d" % PROGRESS_LABEL,
                           "text:%d" % PATH, "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(r["caption"], [CAPTION])
        self.assertEqual(r["text 1"], ["&Estrai"])
        self.assertEqual(r["text 107"], ["Progresso estrazione"])
        self.assertEqual(r["text 102"], [sfxtest.windows_path(out)])
        self.assertEqual(r["exit"], ["255"])
        self.assertFalse(os.path.exists(out))

    def test_install_into_a_chosen_folder(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe)
        out = self.path("chosen folder")
        r = sfxtest.drive(exe, [], ["wait:" + CAPTION, "set:%d=%s" % (PATH, sfxtest.windows_path(out)),
                                    "click:%d" % IDOK, "exit"])
        self.assertEqual(r["exit"], ["0"])
        sfxtest.assert_same_tree(self, self.payload, out)

    def test_browse_opens_at_the_field_and_sets_it_only_when_a_folder_is_chosen(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe)
        there = self.path("there")
        os.makedirs(there)
        there_win = sfxtest.windows_path(there)
        picker = "wait:" + FOLDER_PICKER

        def browse(field, answer):
            # Sets the field, opens the picker and closes it with answer. The
            # picker fills its tree and moves to the folder it is given after
            # it appears (Wine does it a moment later on a busy machine): the
            # answer waits for that, as a person would look before clicking.
            return ["wait:" + CAPTION, "set:%d=%s" % (PATH, field), "click:%d" % BROWSE, picker, "sleep:700",
                    "click:%d" % answer, "gone", "wait:" + CAPTION, "text:%d" % PATH]

        r = sfxtest.drive(exe, [], browse(there_win, IDCANCEL) +
                          browse(there_win + "\\not\\made\\yet", IDOK) +
                          browse(there_win, IDOK) + ["click:%d" % IDCANCEL, "exit"])
        after_cancel, from_missing, from_existing = r["text 102"]
        # Cancel leaves the field as it was; OK without a change takes the
        # folder the picker opened at: the field's own, or the nearest one
        # above it that exists.
        self.assertEqual(after_cancel, there_win)
        self.assertEqual(from_missing.lower(), there_win.lower())
        self.assertEqual(from_existing.lower(), there_win.lower())
        self.assertEqual(r["exit"], ["255"])

    def test_damaged_member_keeps_the_dialog_with_the_summary(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        sfxtest.flip_byte_in(exe, b"SECOND-MEMBER")
        out = self.path("out")
        r = sfxtest.drive(exe, ["-s2", "-d" + sfxtest.windows_path(out)],
                          ["box", "wait:" + CAPTION, "text:%d" % IDOK, "focus:%d" % LOG, "selection:%d" % LOG,
                           "click:%d" % IDOK, "exit"])
        self.assertEqual(r["box"], ["Alcuni file da installare sono danneggiati.\\n"
                                    "Ripreleva una nuova copia e ripeti l'installazione"])
        self.assertEqual(r["boxcaption"], ["Errore"])
        self.assertEqual(r["text 1"], ["&Chiudi"])
        # The log, reached as Tab would reach it, shows no selection.
        start, end = r["selection 104"][0].split("-")
        self.assertEqual(start, end)
        self.assertEqual(r["exit"], ["3"])
        # The good member is there; the damaged one is not left behind.
        self.assertTrue(os.path.exists(os.path.join(out, "a.txt")))
        self.assertFalse(os.path.exists(os.path.join(out, "sub", "b.txt")))

    def test_destination_that_cannot_be_made_leaves_the_choice_to_the_user(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        blocker = self.path("a-file")
        open(blocker, "w").close()
        dest = sfxtest.windows_path(blocker)
        good = self.path("good")
        # After the box the dialog is still there, with the field and Browse:
        # another folder installs as if nothing had happened, and giving up
        # ends with the access failure's code.
        cases = [
            ("another folder", ["set:%d=%s" % (PATH, sfxtest.windows_path(good)), "click:%d" % IDOK], "0"),
            ("cancel", ["click:%d" % IDCANCEL], "1"),
        ]
        for name, then, code in cases:
            with self.subTest(name):
                r = sfxtest.drive(exe, ["-d" + dest],
                                  ["wait:" + CAPTION, "click:%d" % IDOK, "box", "wait:" + CAPTION,
                                   "enabled:%d" % BROWSE, "text:%d" % IDOK] + then + ["exit"])
                self.assertEqual(r["box"], ['"%s"\\ncartella non accessibile' % dest])
                self.assertEqual(r["enabled 103"], ["1"])
                self.assertEqual(r["text 1"], ["&Estrai"])
                self.assertEqual(r["exit"], [code])
        with open(os.path.join(good, "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"GOOD-MEMBER " * 1000)

    def test_a_relative_name_after_a_refused_folder_is_taken_from_the_start_folder(self):
        # The kernel's process folder can be entered but takes no file: the
        # access test enters it and the probe fails. The name typed next is
        # relative and must be found from where setup.exe was started, not
        # from inside the folder just refused.
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        start = self.path("start")
        os.makedirs(start)
        refused = "Z:\\proc"
        r = sfxtest.drive(exe, ["-d" + refused],
                          ["wait:" + CAPTION, "click:%d" % IDOK, "box", "wait:" + CAPTION,
                           "set:%d=again" % PATH, "click:%d" % IDOK, "exit"], cwd=start)
        self.assertEqual(r["box"], ['"%s"\\ncartella non accessibile' % refused])
        self.assertEqual(r["exit"], ["0"])
        with open(os.path.join(start, "again", "a.txt"), "rb") as f:
            self.assertEqual(f.read(), b"GOOD-MEMBER " * 1000)

    def test_pause_continue_and_cancel_while_paused(self):
        # Thousands of small files keep the run going for seconds on any
        # machine: a large one goes by before a pause can come.
        many = os.path.join(self.payload, "many")
        os.makedirs(many)
        for i in range(8000):
            with open(os.path.join(many, "%05d.txt" % i), "wb") as f:
                f.write(b"%d " % i * 200)
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        out = self.path("out")
        # Each step waits for the button to show the state it leads from, so
        # the steps do not depend on how fast the machine extracts. The first
        # Pause waits out the double-click time, within which a second click
        # on the button that started the run is not a pause. Then the keys,
        # while the run goes: its access key continues, Enter (the focus is
        # on the button) pauses, and Esc cancels while paused.
        r = sfxtest.drive(exe, ["-d" + sfxtest.windows_path(out)],
                          ["wait:" + CAPTION, "click:%d" % IDOK, "until:%d=&Pausa" % IDOK, "sleep:600",
                           "click:%d" % IDOK, "until:%d=&Continua" % IDOK, "sleep:300",
                           "text:%d" % IDOK, "key:alt+c", "until:%d=&Pausa" % IDOK,
                           "key:enter", "until:%d=&Continua" % IDOK,
                           "key:esc", "exit"])
        # Still paused after a while: nothing ends a pause but the user.
        self.assertEqual(r["text 1"], ["&Continua"])
        self.assertEqual(r["exit"], ["255"])

    def test_message_block_translates_scales_and_mirrors(self):
        def key(type_letter, context, text):
            return "%08x" % zlib.crc32((type_letter + context + text).encode("cp1252"))

        block = "\r\n".join([
            "***messages***",
            '%s="Self-extracting archive"' % key("$", "STARTDLG", CAPTION),
            '%s="&Browse..."' % key("$", "STARTDLG", "S&foglia..."),
            '%s="Extract"' % key("s", "", "Estrai"),
            '%s="150*150"' % key("$", "STARTDLG", ""),
            '%s="RTL"' % key("$", "LTR", "LTR"),
            ""])
        archive = self.path("a.zip")
        subprocess.run(["zip", "-q", "-r", archive, "."], cwd=self.payload, check=True)
        exe = self.path("setup.exe")
        with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as s, open(archive, "rb") as a:
            f.write(s.read())
            f.write(block.encode("cp1252"))
            f.write(a.read())
        r = sfxtest.drive(exe, [], ["wait:Self-extracting archive", "text:%d" % BROWSE, "text:%d" % IDOK,
                                    "layout", "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(r["text 103"], ["&Browse..."])
        self.assertEqual(r["text 1"], ["Extract"])
        # Client size and every control grow by half; the layout is mirrored.
        width, height = (int(v) for v in r["client"][0].split("x"))
        self.assertEqual(r["rtl"], ["1"])
        plain = sfxtest.drive(self.unscaled_setup(), [], ["wait:" + CAPTION, "layout", "click:2", "exit"])
        base_w, base_h = (int(v) for v in plain["client"][0].split("x"))
        self.assertAlmostEqual(width, base_w * 1.5, delta=2)
        self.assertAlmostEqual(height, base_h * 1.5, delta=2)
        self.assertEqual(r["exit"], ["255"])

    def test_setup_line_keeps_install_texts(self):
        exe = self.path("setup.exe")
        sfxtest.pack(self.payload, exe, stored=True, script="Setup=notepad.exe\r\n")
        r = sfxtest.drive(exe, [], ["wait:" + CAPTION, "text:%d" % IDOK, "text:%d" % PROGRESS_LABEL,
                                    "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(r["text 1"], ["&Installa"])
        self.assertEqual(r["text 107"], ["Avanzamento installazione"])
        self.assertEqual(r["exit"], ["255"])

    def licence_setup(self):
        exe = self.path("licence.exe")
        script = "License=Contratto di prova\r\n{\r\nTesto della licenza.\r\n}\r\n"
        sfxtest.pack(self.payload, exe, stored=True, script=script)
        return exe

    def test_licence_accepted_declined_and_skipped(self):
        exe = self.licence_setup()
        out = self.path("accepted")
        r = sfxtest.drive(exe, ["-s2", "-d" + sfxtest.windows_path(out)],
                          ["wait:Contratto di prova", "text:101", "click:%d" % IDOK, "exit"])
        self.assertIn("Testo della licenza.", r["text 101"][0])
        self.assertEqual(r["exit"], ["0"])
        sfxtest.assert_same_tree(self, self.payload, out)

        out = self.path("declined")
        r = sfxtest.drive(exe, ["-s2", "-d" + sfxtest.windows_path(out)],
                          ["wait:Contratto di prova", "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(r["exit"], ["255"])
        self.assertFalse(os.path.exists(out))

        # Silent mode 1 asks nothing, not even the licence.
        out = self.path("silent")
        code, log = sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(out))
        self.assertEqual(code, 0, log)
        sfxtest.assert_same_tree(self, self.payload, out)

    def unscaled_setup(self):
        exe = self.path("plain.exe")
        sfxtest.pack(self.payload, exe, stored=True)
        return exe


if __name__ == "__main__":
    sfxtest.main()
