"""What the start dialog does with the keys and clicks a user gives it while a
run goes: each ends the run or leaves it as a user means it, and the window
keeps answering throughout. Also the licence, which Enter never accepts."""
import os

import sfxtest

CAPTION = "Archivio auto-estraente Ostrel"
LICENCE_CAPTION = "Licenza"
IDOK, IDCANCEL = 1, 2
LICENCE_TEXT = 101
CONTINUE = "&Continua"  # the main button while the run is paused
# Slower answers than this, while a run goes, are felt as a window that hangs.
SLOWEST_ANSWER_MS = 100


class RunControls(sfxtest.SfxTestCase):
    def test_keys_and_clicks_during_a_run(self):
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "big.bin"), "wb") as f:
            f.write(os.urandom(20 * 1024 * 1024))
        exe = self.path("setup.exe")
        sfxtest.pack(payload, exe, stored=True)
        # Each action is queued right behind the click that starts the run,
        # so it arrives while the run goes whatever the machine's speed.
        # Enter and the second click of a double-click come within the
        # double-click time of the start: neither pauses the run.
        start = ["click:%d" % IDOK]
        cases = [
            ("Esc", start + ["key:esc"], "255"),
            ("Enter", start + ["key:enter"], "0"),
            ("Alt+F4", start + ["key:alt+f4"], "255"),
            ("a click on Cancel", start + ["click:%d" % IDCANCEL], "255"),
            ("a double-click on the main button", ["dblclick:%d" % IDOK], "0"),
        ]
        for name, actions, code in cases:
            with self.subTest(name):
                out = self.path("out-%d" % len(os.listdir(self.work)))
                r = sfxtest.drive(exe, ["-d" + sfxtest.windows_path(out)],
                                  ["wait:" + CAPTION, "watch:%d=%s" % (IDOK, CONTINUE)] + actions + ["exit"])
                self.assertEqual(r["exit"], [code])
                self.assertEqual(r["seen"], ["0"], "the run paused")
                self.assertLessEqual(int(r["answered"][0]), SLOWEST_ANSWER_MS)
                big = os.path.join(out, "big.bin")
                if code == "0":
                    self.assertEqual(os.path.getsize(big), 20 * 1024 * 1024)

    def test_enter_declines_the_licence_and_its_access_key_accepts(self):
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "a.txt"), "w") as f:
            f.write("a")
        exe = self.path("setup.exe")
        sfxtest.pack(payload, exe, stored=True, script=";The comment below contains SFX script commands\r\n"
                     "License\r\n{\r\nThe licence text.\r\n}\r\n")
        cases = [
            ("Enter", ["key:enter"], False),
            ("Alt+A", ["key:alt+a"], True),
        ]
        for name, keys, accepted in cases:
            with self.subTest(name):
                steps = ["wait:" + LICENCE_CAPTION, "selection:%d" % LICENCE_TEXT] + keys
                steps += ["wait:" + CAPTION, "click:%d" % IDCANCEL] if accepted else []
                r = sfxtest.drive(exe, [], steps + ["exit"])
                self.assertEqual(r["exit"], ["255"])
                # The text has the focus, and nothing of it is selected.
                start, end = r["selection %d" % LICENCE_TEXT][0].split("-")
                self.assertEqual(start, end)


if __name__ == "__main__":
    sfxtest.main()
