"""A setup.exe made by mksfx and then signed with Authenticode (osslsigncode,
a throwaway self-signed key made here with openssl) carries a signature and
still installs: the signature goes after the archive, and the stub finds the
archive's end record in front of it."""
import os
import shutil
import subprocess
import unittest

import sfxtest


def mksfx(*args):
    return sfxtest.run_wine(os.path.join(sfxtest.BUILD, "bin", "mksfx.exe"), *args)


@unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode or openssl missing")
class SignedSetup(sfxtest.SfxTestCase):
    def test_signed_setup_still_extracts(self):
        payload = self.path("payload")
        os.makedirs(os.path.join(payload, "bin"))
        with open(os.path.join(payload, "bin", "tool.dat"), "wb") as f:
            f.write(os.urandom(30000))
        with open(os.path.join(payload, "readme.txt"), "w") as f:
            f.write("signed setup\n" * 100)
        with open(self.path("script.txt"), "w") as f:
            f.write("Title=Signed setup\nOverwrite=1\n")
        exe = self.path("setup.exe")
        code, out = mksfx("--script", sfxtest.windows_path(self.path("script.txt")),
                          "-o", sfxtest.windows_path(exe), sfxtest.windows_path(payload))
        self.assertEqual(code, 0, out)

        key, cert = self.path("key.pem"), self.path("cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=Ostrel test signer", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        signed = self.path("signed.exe")
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "Ostrel test setup",
                        "-h", "sha256", "-in", exe, "-out", signed], check=True, capture_output=True)
        self.assertGreater(os.path.getsize(signed), os.path.getsize(exe))
        # The signature is there and covers the file as signed.
        verify = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed],
                                capture_output=True, text=True)
        self.assertIn("Signature verification: ok", verify.stdout + verify.stderr)

        out_dir = self.path("out")
        code, log = sfxtest.run_wine(signed, "-s1", "-d" + sfxtest.windows_path(out_dir))
        self.assertEqual(code, 0, log)
        sfxtest.assert_same_tree(self, payload, out_dir)
        code, out = mksfx("--test", sfxtest.windows_path(signed))
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    sfxtest.main()
