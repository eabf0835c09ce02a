#!/usr/bin/env python3
"""The layer check finds what it is for, on small trees made here."""

import importlib.util
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layers",
                                              os.path.join(HERE, "check-layers.py"))
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


class CheckLayersTest(unittest.TestCase):
    def root_with(self, files):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        for path, text in files.items():
            full = os.path.join(root.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return root.name

    def tree(self, files):
        return check_layers.check(self.root_with(files))

    def test_includes_downward_and_within_a_layer_pass(self):
        self.assertEqual(self.tree({
            "lib/tdb/a.cpp": '#include "lib/platform/memory/mem.h"\n#include "sys/path.h"\n',
            "lib/zqgl/b.cpp": '#include "lib/zqgl/c.h"\n',
            "cmn/fe/d.cpp": '#include "cmn/replay/replay.h"\n',  # one presentation layer
            "cmn/shell/loop/shellmain.cpp": '#include "cmn/automation/control.h"\n',
            "app/hockey.cpp": '#include "cmn/shell/loop/shellmain.h"\n',
        }), [])

    def test_upward_includes_fail_with_both_layers_named(self):
        problems = self.tree({
            "lib/tdb/a.cpp": '\n#include "lib/cmn/feng/packages.h"\n',
            "sys/b.h": '#  include "lib/platform/memory/mem.h"\n',
            "cmn/shell/settings.cpp": '#include "cmn/shell/loop/engine.h"\n',
            "cmn/ai/c.cpp": '#include "cmn/render_zqgl/options.h"\n',
        })
        self.assertEqual(sorted(problems), sorted([
            "src/lib/tdb/a.cpp:2: includes lib/cmn/feng/packages.h (lib/cmn/feng) "
            "from below it (lib/tdb)",
            "src/sys/b.h:1: includes lib/platform/memory/mem.h (lib/platform) from below it (sys)",
            "src/cmn/shell/settings.cpp:1: includes cmn/shell/loop/engine.h (cmn/shell loop) "
            "from below it (cmn/shell services)",
            "src/cmn/ai/c.cpp:1: includes cmn/render_zqgl/options.h (cmn presentation) "
            "from below it (cmn/ai base records)",
        ]))

    def test_the_simulation_includes_no_presentation_but_the_two_libraries_that_feed_it(self):
        presentation = ["render_zqgl/options.h", "game/a.h", "fe/loadbar.h", "fesystem/b.h",
                        "replay/replay.h", "feng_support/c.h", "overlays/overlaymgr.h",
                        "ingame_ui/menustate.h", "audio/matchcues.h", "storyteller2/d.h"]
        files = {"cmn/ai/match/m%d.cpp" % i: '#include "cmn/%s"\n' % target
                 for i, target in enumerate(presentation)}
        files["cmn/ai/core/feeds.cpp"] = ('#include "cmn/render_zqgl/skeleton/zrvskel.h"\n'
                                          '#include "cmn/render_zqgl/actors/renderactor.h"\n')
        problems = self.tree(files)
        self.assertEqual(len(problems), len(presentation), problems)
        for i, target in enumerate(presentation):
            self.assertTrue(any(p.startswith("src/cmn/ai/match/m%d.cpp:1: includes cmn/%s "
                                             % (i, target)) for p in problems), target)

    def test_includes_from_outside_src_fail(self):
        self.assertEqual(self.tree({
            "lib/platform/a.cpp": '#include "vivwrite/archive_writer.h"\n#include "a.h"\n',
        }), [
            "src/lib/platform/a.cpp:1: includes vivwrite/archive_writer.h, which is not rooted "
            "at src/",
            "src/lib/platform/a.cpp:2: includes a.h, which is not rooted at src/",
        ])

    def test_a_folder_outside_the_order_fails(self):
        self.assertEqual(self.tree({"lib/newthing/a.cpp": '#include "sys/path.h"\n'}), [
            "src/lib/newthing/a.cpp: its folder has no place in the layer order "
            "(add it to LAYERS in tools/lint/check-layers.py)",
        ])

    def test_c_library_rand_calls_fail_but_names_alike_do_not(self):
        problems = self.tree({"lib/platform/r.cpp": "\n".join([
            "int a = rand();",
            "void f() { srand (1); }",
            "int b = std::rand();",
            "int c = ::rand();",
            "int d = RAND_Next() + gen.rand() + p->rand() + MATH_rand(2) + operand(1);",
            '// rand() in a comment, "rand()" in a string',
            "/* srand(2) */ int e = 0;",
        ])})
        self.assertEqual(problems, [
            "src/lib/platform/r.cpp:1: calls the C library's rand(); use the platform's generators",
            "src/lib/platform/r.cpp:2: calls the C library's srand(); use the platform's generators",
            "src/lib/platform/r.cpp:3: calls the C library's rand(); use the platform's generators",
            "src/lib/platform/r.cpp:4: calls the C library's rand(); use the platform's generators",
        ])

    def test_allocation_functions_that_may_answer_null_must_be_noexcept(self):
        problems = self.tree({
            "lib/anim/t.h": "\n".join([
                "struct T {",
                "    static void* operator new(std::size_t size);",
                "    static void* operator new[](std::size_t size) { return MEM_newarray(size); }",
                "    static void* operator new(std::size_t size) noexcept;",
                "    static void* operator new(std::size_t, void* place) noexcept { return place; }",
                "    static void operator delete(void* p);",
                "    virtual void* Alloc(std::size_t size,",
                "                        const char* tag) = 0;",
                "    virtual void* Alloc(std::size_t size, const char* tag) noexcept = 0;",
                "    void* Get(int i);",
                "};",
                "void* POOL_alloc(int size);",
                "void* MEM_new(std::size_t size) const;",
                "void* ARENA_take(std::size_t size) noexcept;",
                "// void* HEAP_alloc(int size);",
            ]),
            "lib/anim/t.cpp": "\n".join([
                "void* T::operator new(std::size_t size) {",
                "    void* p = ::operator new(size, std::nothrow);",
                "    return T::operator new(size);",
                "}",
                "void* localAlloc(int size) { return nullptr; }",
            ]),
        })
        why = "may answer null but is not declared noexcept (the optimiser drops its callers' null tests)"
        self.assertEqual(sorted(problems), sorted([
            "src/lib/anim/t.h:2: operator new " + why,
            "src/lib/anim/t.h:3: operator new[] " + why,
            "src/lib/anim/t.h:7: Alloc " + why,
            "src/lib/anim/t.h:12: POOL_alloc " + why,
            "src/lib/anim/t.h:13: MEM_new " + why,
            "src/lib/anim/t.cpp:1: T::operator new " + why,
        ]))

    def test_the_ai_floors_pass_downward_and_sideways(self):
        self.assertEqual(self.tree({
            "cmn/ai/match/a.cpp": '#include "cmn/ai/team/goalie/b.h"\n#include "cmn/ai/snapshot/c.h"\n'
                                  '#include "cmn/ai/tutorial/d.h"\n',
            "cmn/ai/team/defence/e.cpp": '#include "cmn/ai/team/offence/f.h"\n'
                                         '#include "cmn/ai/core/g.h"\n',
            "cmn/ai/core/h.cpp": '#include "cmn/ai/physics/i.h"\n#include "cmn/ai/events/j.h"\n',
            "cmn/ai/physics/k.cpp": '#include "cmn/ai/events/l.h"\n#include "cmn/ai/rink.h"\n',
            "cmn/ai/events/m.cpp": '#include "cmn/ai/airecords.h"\n',
            "cmn/ai/n.cpp": '#include "cmn/ai/o.h"\n#include "cmn/gameinterface/gamedata.h"\n',
        }), [])

    def test_an_upward_include_between_ai_floors_fails(self):
        problems = self.tree({
            "cmn/ai/a.cpp": '#include "cmn/ai/events/cues.h"\n',
            "cmn/ai/events/b.cpp": '#include "cmn/ai/physics/c.h"\n',
            "cmn/ai/physics/d.cpp": '#include "cmn/ai/core/e.h"\n',
            "cmn/ai/core/f.h": '#include "cmn/ai/team/goalie/g.h"\n',
            "cmn/ai/team/h.cpp": '#include "cmn/ai/snapshot/i.h"\n',
        })
        self.assertEqual(sorted(problems), sorted([
            "src/cmn/ai/a.cpp:1: includes cmn/ai/events/cues.h (cmn/ai/events) from below it "
            "(cmn/ai base records)",
            "src/cmn/ai/events/b.cpp:1: includes cmn/ai/physics/c.h (cmn/ai/physics) from below "
            "it (cmn/ai/events)",
            "src/cmn/ai/physics/d.cpp:1: includes cmn/ai/core/e.h (cmn/ai/core) from below it "
            "(cmn/ai/physics)",
            "src/cmn/ai/core/f.h:1: includes cmn/ai/team/goalie/g.h (cmn/ai/team) from below it "
            "(cmn/ai/core)",
            "src/cmn/ai/team/h.cpp:1: includes cmn/ai/snapshot/i.h (cmn/ai match flow) from "
            "below it (cmn/ai/team)",
        ]))

    def test_a_new_ai_subfolder_needs_a_floor(self):
        # The base records' floor holds the files directly in cmn/ai only.
        self.assertEqual(self.tree({"cmn/ai/newfloor/a.cpp": '#include "cmn/ai/rink.h"\n'}), [
            "src/cmn/ai/newfloor/a.cpp: its folder has no place in the layer order "
            "(add it to LAYERS in tools/lint/check-layers.py)",
        ])

    def test_allowed_pairs_pass_and_those_gone_are_reported(self):
        # The list is empty now; an entry, were one added, still works so.
        met = ("cmn/ai/core/a.cpp", "cmn/ai/team/b.h")
        gone = ("cmn/ai/core/c.cpp", "cmn/ai/team/d.h")
        saved = check_layers.ALLOWED
        check_layers.ALLOWED = {met, gone}
        try:
            seen = set()
            self.assertEqual(check_layers.check(self.root_with({met[0]: f'#include "{met[1]}"\n'}),
                                                seen), [])
            self.assertEqual(seen, {met})
            self.assertEqual(check_layers.stale_allowed(seen), [
                "src/cmn/ai/core/c.cpp: no longer includes cmn/ai/team/d.h upward; remove the "
                "pair from ALLOWED in tools/lint/check-layers.py"])
        finally:
            check_layers.ALLOWED = saved

    def test_the_allow_list_lets_a_known_include_pass(self):
        self.assertEqual(self.tree({
            "cmn/db_/dbjob.cpp": '#include "cmn/shell/appmsgqueue.h"\n',
        }), [])


if __name__ == "__main__":
    unittest.main()
