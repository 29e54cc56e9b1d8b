"""An archive whose comment holds another whole archive: a reader that takes
the first end-record signature it meets from the back takes the one in the
comment and extracts the wrong archive. A setup.exe carrying such an archive,
plain or ZIP64 (the ZIP64 end records of the comment's archive lie in the
comment too), extracts the archive it carries; so does the same file after
it was signed, where the signing tool pads the file in front of its table.
mksfx --list reads the same archive."""
import io
import os
import shutil
import struct
import subprocess
import zipfile

import sfxtest


def archive(files, comment=b""):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        for name, content in files.items():
            z.writestr(name, content)
        z.comment = comment
    return data.getvalue()


def as_zip64(data, comment):
    """The same archive with ZIP64 end records: the end record's fields all
    hold their markers, the values are in the ZIP64 record before it."""
    end = len(data) - 22 - len(comment)
    entries, size, offset = struct.unpack_from("<HII", data, end + 10)
    record = struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, 45, 45, 0, 0, entries, entries, size, offset)
    locator = struct.pack("<4sIQI", b"PK\x06\x07", 0, offset + size, 1)
    markers = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                          len(comment))
    return data[:offset + size] + record + locator + markers + comment


class NestedArchives(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.payload = self.path("payload")
        os.makedirs(os.path.join(self.payload, "docs"))
        self.files = {"docs/outer.txt": b"the archive that is carried\n" * 50, "outer.bin": os.urandom(5000)}
        for name, content in self.files.items():
            with open(os.path.join(self.payload, *name.split("/")), "wb") as f:
                f.write(content)

    def setup_exe(self, name, zip64, inner_comment):
        inner_files = {"inner.txt": b"the archive in the comment\n"}
        inner = archive(inner_files, inner_comment)
        if zip64:
            inner = as_zip64(inner, inner_comment)
        outer = archive(self.files, inner)
        if zip64:
            outer = as_zip64(outer, inner)
        exe = self.path(name + ".exe")
        with open(exe, "wb") as f, open(sfxtest.stub_path(), "rb") as stub:
            f.write(stub.read() + outer)
        return exe

    def test_the_carried_archive_is_extracted(self):
        cases = [(zip64, comment) for zip64 in (False, True) for comment in (b"", b"Overwrite=1")]
        for zip64, comment in cases:
            with self.subTest(zip64=zip64, inner_comment=comment):
                name = "nested%d%d" % (zip64, len(comment))
                exe = self.setup_exe(name, zip64, comment)
                out = self.path(name + "-out")
                code, output = sfxtest.run_wine(exe, "-s1", "-d" + sfxtest.windows_path(out))
                self.assertEqual(code, 0, output)
                sfxtest.assert_same_tree(self, self.payload, out)
                code, listing = sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), "--list",
                                                 sfxtest.windows_path(exe))
                self.assertEqual(code, 0, listing)
                # The member lines (the script above them is the comment,
                # which holds the inner archive's names too).
                members = listing.split("Attr Name", 1)[1]
                self.assertIn("outer.bin", members)
                self.assertNotIn("inner.txt", members)

    def test_signed_file_with_an_archive_in_its_comment(self):
        if not (shutil.which("osslsigncode") and shutil.which("openssl")):
            self.skipTest("osslsigncode or openssl missing")
        # A length that is no multiple of eight, so that the signing tool
        # pads the file in front of its table.
        exe = self.setup_exe("nested", False, b"")
        if os.path.getsize(exe) % 8 == 0:
            exe = self.setup_exe("nested", False, b"x")
        self.assertNotEqual(os.path.getsize(exe) % 8, 0)
        key, cert = self.path("key.pem"), self.path("cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=Ostrel test signer", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        signed = self.path("signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256", "-in", exe,
                        "-out", signed], check=True, capture_output=True)
        out = self.path("signed-out")
        code, output = sfxtest.run_wine(signed, "-s1", "-d" + sfxtest.windows_path(out))
        self.assertEqual(code, 0, output)
        sfxtest.assert_same_tree(self, self.payload, out)


if __name__ == "__main__":
    sfxtest.main()
