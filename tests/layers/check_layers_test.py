#!/usr/bin/env python3
"""Runs scripts/check_layers on copies of the small tree in tree/, each case
adding a few files, and checks the exit code and what the report names."""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check_layers")

# (case, files added to the tree {path: text}, exit code, texts the output must hold)
CASES = [
    ("clean tree", {}, 0, ["layers: 7 files, 5 includes, all run down"]),
    ("upward include",
     {"engine/core/timer.cpp": '#include "base/types.h"\n#include "engine/graph/graph.h"\n'},
     1, ['engine/core/timer.cpp:2: includes "engine/graph/graph.h"', "above engine/core"]),
    ("upward include written relative to the file's folder",
     {"modules/osc/saw.h": "#pragma once\n", "engine/graph/osc.h": '#include "../../modules/osc/saw.h"\n'},
     1, ['engine/graph/osc.h:1: includes "../../modules/osc/saw.h"', "modules is a layer above"]),
    ("include of an undeclared folder, which holds a product source",
     {"extras/util.h": "#pragma once\n", "engine/core/use.cpp": '\n#include "extras/util.h"\n'},
     1, ['engine/core/use.cpp:2: includes "extras/util.h"', "extras/util.h: product source outside"]),
    ("include of a file a named folder does not cover",
     {"engine/loose.h": "#pragma once\n", "engine/graph/edge.h": '#include "engine/loose.h"\n'},
     1, ['engine/graph/edge.h:1: includes "engine/loose.h"', "engine/loose.h: product source outside"]),
    ("module library including the engine",
     {"plugins/echo/echo.h": '#pragma once\n#include "plugins/sdk/sdk.h"\n#include "engine/core/pool.h"\n'},
     1, ['plugins/echo/echo.h:3: includes "engine/core/pool.h"', "plugins may include only its own files"]),
    ("engine including a module library's SDK",
     {"engine/core/host.cpp": '#include "plugins/sdk/sdk.h"\n'},
     1, ['engine/core/host.cpp:1: includes "plugins/sdk/sdk.h"', "plugins stands apart"]),
    ("upward include written with angle brackets",
     {"engine/core/clock.h": '#include <vector>\n#include <engine/graph/graph.h>\n'},
     1, ['engine/core/clock.h:2: includes "engine/graph/graph.h"', "above engine/core"]),
    ("angle include of a system header that is no project file",
     {"engine/core/clock.h": '#include <vector>\n#include <base/missing.h>\n'}, 0, ["all run down"]),
    ("same-level include", {"engine/voices/voice.h": '#include "engine/graph/graph.h"\n'}, 0, ["all run down"]),
    ("family including another family",
     {"modules/filter/ladder.cpp": '#include "modules/osc/osc.h"\n#include "base/types.h"\n'}, 0, ["all run down"]),
    ("free folders include anything",
     {"tests/t.cpp": '#include "plugins/sdk/sdk.h"\n#include "nowhere/x.h"\n'}, 0, ["all run down"]),
]


def run(case, files, want_code, want_texts, scratch):
    root = os.path.join(scratch, "tree")
    shutil.rmtree(root, ignore_errors=True)
    shutil.copytree(os.path.join(HERE, "tree"), root)
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    done = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True, text=True)
    out = done.stdout + done.stderr
    missing = [t for t in want_texts if t not in out]
    if done.returncode != want_code or missing:
        print(f"FAIL {case}: exit {done.returncode} (want {want_code}), missing {missing}\n{out}")
        return False
    print(f"ok   {case}")
    return True


def main():
    with tempfile.TemporaryDirectory() as scratch:
        results = [run(*case, scratch) for case in CASES]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
