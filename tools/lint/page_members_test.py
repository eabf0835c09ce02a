#!/usr/bin/env python3
"""The page-member check finds what it is for, on small trees made here."""

import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("page_members",
                                              os.path.join(HERE, "page-members.py"))
page_members = importlib.util.module_from_spec(spec)
spec.loader.exec_module(page_members)

TABLE = 'constexpr sys::DispatchMember kMembers[] = {\n    {"Sign", kSign},\n' \
        '    {"Release", kRelease},\n};\n'
OBJECTS = [("IOffice", "src/office.cpp", "kMembers")]


class PageMembersTest(unittest.TestCase):
    def faults(self, page, readme, objects=OBJECTS):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        files = {"src/office.cpp": TABLE, "README.md": readme,
                 "tools/content/data/fe/common/js/office.js": page}
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return page_members.check(root.name, objects)

    def test_cases(self):
        said = "# Game\n### Members no page calls\n- `IOffice.Release`: not offered\n## Next\n"
        cases = [
            # page, README, faults expected (by member)
            ("gm.Sign(1); gm.Release(2);", "# Game\n", []),
            ("gm.Sign(1);", "# Game\n", ["IOffice.Release"]),
            ("gm.Sign(1);", said, []),
            # A member named as a string (a handler that calls it by name)
            # is called.
            ("ask('Sign'); gm['Release']();", "# Game\n", []),
            # Listed but called: the list must stay true.
            ("gm.Sign(1); gm.Release(2);", said, ["IOffice.Release"]),
            # A member named only under another heading is not excused; a
            # longer word holding the name is no call.
            ("gm.SignAll();", "# Game\n- `IOffice.Sign`\n- `IOffice.Release`\n",
             ["IOffice.Sign", "IOffice.Release"]),
        ]
        for page, readme, expected in cases:
            with self.subTest(page=page, readme=readme):
                found = [f.split(":")[0] for f in self.faults(page, readme)]
                self.assertEqual(found, expected)

    def test_an_object_of_some_members_leaves_the_others_unchecked(self):
        only = [("IOffice", "src/office.cpp", "kMembers", {"Release"})]
        self.assertEqual(self.faults("gm.Release(2);", "# Game\n", only), [])
        self.assertEqual([f.split(":")[0] for f in self.faults("gm.Sign(1);", "# Game\n", only)],
                         ["IOffice.Release"])


if __name__ == "__main__":
    unittest.main()
