"""The showcase's checked-in world files are what its generators write: the map names the page's own item ids."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
MODULE = os.path.join(ROOT, 'workdir', 'modules', 'showcase')
FILES = ['world/world.dat', 'world/world.spr', 'world/world.qvb', 'world.qvbm', 'world-houses.xml']


class ShowcaseFilesTest(unittest.TestCase):
    def test_the_generators_write_the_checked_in_files(self):
        with tempfile.TemporaryDirectory() as out:
            for script in ('make-showcase-world.py', 'make-showcase-map.py'):
                subprocess.run([sys.executable, os.path.join(ROOT, 'scripts', script), out], check=True)
            for name in FILES:
                with self.subTest(name=name):
                    with open(os.path.join(out, name), 'rb') as made, open(os.path.join(MODULE, name), 'rb') as kept:
                        self.assertEqual(made.read(), kept.read())


if __name__ == '__main__':
    unittest.main()
