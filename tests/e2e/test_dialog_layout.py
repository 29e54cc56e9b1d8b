"""Every text of the dialogs fits its control, and every control lies inside
its dialog, at 100, 150 and 200 % (LogPixels 96, 144 and 192) in English,
Italian and German: the start dialog, the licence, the overwrite prompt and
the password prompt, checked by the driver's cut step with each control's own
font. The check itself is shown to catch a text made too long by a message
block, and a screenshot is the window, not an empty picture.

The test changes the prefix's DPI: CTest runs it alone (RUN_SERIAL)."""
import os
import shutil
import subprocess
import tempfile
import zlib

import sfxtest

DPIS = (96, 144, 192)
LANGUAGES = ("en", "it", "de")
DIALOGS = ("start-dialog", "overwrite-prompt", "password-prompt", "licence")
IDCANCEL = 2
START_STATUS, START_BROWSE = 101, 103


def problems(results):
    """The cut and outside lines of a driver run, as printed."""
    return sorted("%s: %s" % (label, value) for label, values in results.items()
                  if label.startswith(("cut ", "outside ")) for value in values)


class DialogLayout(sfxtest.SfxTestCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="ostrel-e2e-layout-")
        cls.scenes = sfxtest.DialogScenes(cls.shared)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, ignore_errors=True)

    def test_every_text_fits_at_every_dpi(self):
        for dpi in DPIS:
            with sfxtest.ScreenDpi(dpi):
                for language in LANGUAGES:
                    for dialog in DIALOGS:
                        with self.subTest(dpi=dpi, language=language, dialog=dialog):
                            r = self.scenes.run(dialog, language, ["layout", "cut"])
                            self.assertEqual(problems(r), [], "client %s" % r["client"])

    def test_a_text_too_long_for_its_control_is_reported(self):
        # A message block (as a translator would add) puts texts far longer
        # than the button and the one-line label into the start dialog.
        def key(type_letter, context, text):
            return "%08x" % zlib.crc32((type_letter + context + text).encode("cp1252"))

        long_button = "Browse through every folder of this computer..."
        long_label = "The folder where every file of this archive will be put " * 4
        block = "\r\n".join([
            "***messages***",
            '%s="%s"' % (key("$", "STARTDLG", "S&foglia..."), long_button),
            '%s="%s"' % (key("$", "STARTDLG", "&Cartella di destinazione"), long_label),
            ""])
        payload = self.path("payload")
        os.makedirs(payload)
        with open(os.path.join(payload, "a.txt"), "wb") as f:
            f.write(b"A" * 100)
        archive = self.path("a.zip")
        subprocess.run(["zip", "-q", "-r", archive, "."], cwd=payload, check=True)
        exe = self.path("setup.exe")
        with open(exe, "wb") as f:
            for piece in (sfxtest.stub_path(), None, archive):
                if piece is None:
                    f.write(block.encode("cp1252"))
                    continue
                with open(piece, "rb") as p:
                    f.write(p.read())
        caption = sfxtest.dialog_captions("it")["STARTDLG"]
        r = sfxtest.drive(exe, [], ["wait:" + caption, "cut", "click:%d" % IDCANCEL, "exit"])
        self.assertEqual(problems(r), ["cut %d: %s" % (START_STATUS, long_label),
                                       "cut %d: %s" % (START_BROWSE, long_button)])

    def test_screenshot_is_the_window(self):
        bmp, png = self.path("start.bmp"), self.path("start.png")
        r = self.scenes.run("start-dialog", "en", ["layout", "shot:" + sfxtest.windows_path(bmp)])
        sfxtest.bmp_to_png(bmp, png)
        width, height, rows = sfxtest.read_png(png)
        self.assertEqual("%dx%d" % (width, height), r["window"][0])
        client_w, client_h = (int(v) for v in r["client"][0].split("x"))
        self.assertGreaterEqual(width, client_w)
        self.assertGreater(height, client_h)  # the title bar is in the picture
        # The same pixels as the driver saved, and a picture, not a blank.
        self.assertEqual(rows, sfxtest.read_bmp(bmp)[2])
        colours = {row[i:i + 3] for row in rows for i in range(0, len(row), 3)}
        self.assertGreater(len(colours), 16)


if __name__ == "__main__":
    sfxtest.main()
