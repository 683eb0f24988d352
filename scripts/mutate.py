#!/usr/bin/env python3
"""Mutation testing of the player's code, run by hand (scripts/mutate.sh).

Makes one small change at a time to the sources of the given folders (a
comparison flipped, a constant changed, a call dropped, two arguments swapped,
a logical operator or a sign turned), rebuilds only the test programs of the
suites that cover that folder, runs those suites and notes whether a test
failed. Changes no test notices ("survivors") are listed at the end and written
to the report file.

Everything happens in a copy of the source tree (the work folder, default
build-mutate/): the repository's own files are never changed. The copy's
mutated file is put back after every change, on every way out (a failed build,
a timeout, Ctrl-C).
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

# Which suites (CTest labels) and test programs cover each folder.
SUITES = {
    "player/shell": (["shell", "shell_mpris"], ["test_shell", "test_shell_mpris"]),
    "player/audio": (["audio", "shell"], ["test_audio", "test_shell"]),
    "player/document": (["document", "shell"], ["test_document", "test_shell"]),
}

COMPARISONS = [(" == ", " != "), (" != ", " == "), (" < ", " <= "), (" <= ", " < "),
               (" > ", " >= "), (" >= ", " > ")]
LOGIC = [(" && ", " || "), (" || ", " && ")]
SIGNS = [(" + ", " - "), (" - ", " + ")]
BOOLS = [("true", "false"), ("false", "true")]
# The request log is the tests' own instrument, not the player's behaviour.
SKIP_FILES = ("EngineRequestLog.",)
SKIP_CODE = re.compile(r"\bNote\(")
SKIP_LINE = re.compile(r"^\s*(#|//|\*|/\*|static_assert|namespace|using |template|case )")
CALL_LINE = re.compile(r"^(\s*)(?:[A-Za-z_][\w:]*(?:\.|->))*[A-Za-z_]\w*\([^;]*\);\s*$")
DECL_START = re.compile(r"^\s*(return|if|for|while|else|switch|do|const|auto|int|bool|std::|"
                        r"unsigned|uint|size_t|char|double|float|delete|throw)\b")
TWO_ARGS = re.compile(r"\b([A-Za-z_]\w*)\(([^(),]+), ([^(),]+)\)")
NUMBER = re.compile(r"(?<![\w.])(\d+)(?![\w.])")


def code_mask(line):
    """The line with string and character literals and a trailing comment
    blanked, so changes never land inside them."""
    out, i, quote = [], 0, None
    while i < len(line):
        ch = line[i]
        if quote:
            out.append(" ")
            if ch == "\\":
                out.append(" ")
                i += 1
            elif ch == quote:
                quote = None
        elif ch in "\"'":
            quote = ch
            out.append(" ")
        elif line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        else:
            out.append(ch)
        i += 1
    return "".join(out)[: len(line)]


def mutants_of(path, lines):
    """Every change this tool makes to one file: (line index, kind, new line)."""
    found = []
    in_block = False
    header = path.endswith(".h")
    for n, line in enumerate(lines):
        stripped = line.strip()
        if in_block:
            in_block = "*/" not in stripped
            continue
        if stripped.startswith("/*"):
            in_block = "*/" not in stripped
            continue
        if not stripped or SKIP_LINE.match(line) or SKIP_CODE.search(line):
            continue
        masked = code_mask(line)
        if header and "constexpr" not in masked:
            continue  # in headers only the constants

        def at(pattern, repl, kind):
            start = 0
            while True:
                i = masked.find(pattern, start)
                if i < 0:
                    return
                found.append((n, kind, line[:i] + repl + line[i + len(pattern):]))
                start = i + 1

        if not header:
            for a, b in COMPARISONS:
                at(a, b, "comparison")
            for a, b in LOGIC:
                at(a, b, "logic")
            for a, b in SIGNS:
                at(a, b, "sign")
            if "operator" not in masked:
                for i in [m.start() for m in re.finditer(r"(?<![!=<>])!(?!=)", masked)]:
                    found.append((n, "negation", line[:i] + line[i + 1:]))
        for a, b in BOOLS:
            for m in re.finditer(r"\b%s\b" % a, masked):
                found.append((n, "constant", line[:m.start()] + b + line[m.end():]))
        for m in NUMBER.finditer(masked):
            if "[" in masked[: m.start()] and "]" in masked[m.end():] and header:
                continue
            v = int(m.group(1))
            new = {0: 1, 1: 0}.get(v, v + 1)
            found.append((n, "constant", line[:m.start()] + str(new) + line[m.end():]))
        if not header:
            if CALL_LINE.match(masked) and not DECL_START.match(masked):
                indent = CALL_LINE.match(masked).group(1)
                found.append((n, "dropped call", indent + ";  // dropped: " + stripped + "\n"))
            for m in TWO_ARGS.finditer(masked):
                a, b = line[m.start(2):m.end(2)], line[m.start(3):m.end(3)]
                if a.strip() == b.strip():
                    continue
                found.append((n, "swapped arguments",
                              line[:m.start(2)] + b + ", " + a + line[m.end(3):]))
    return found


def run(cmd, cwd=None, timeout=None, log=None):
    """Runs a command in a process group of its own; on a timeout (or when
    this program is interrupted) the whole group goes, tests the command
    started included."""
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, start_new_session=True)
    try:
        out, _ = p.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None, "timeout"
    except BaseException:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        raise
    if log is not None:
        log.write(out)
    return p.returncode, out


def sync_copy(source, work_src):
    """Copies the tracked and new (not ignored) files of the source tree into
    the work folder, replacing what differs, keeping what is the same (so the
    copy's build stays incremental) and removing what the source lacks."""
    files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=source,
                           check=True, stdout=subprocess.PIPE, text=True).stdout.split("\n")
    wanted = set(filter(None, files))
    # What the source no longer has goes from the copy too (the build globs).
    for root, _, names in os.walk(work_src):
        for name in names:
            path = os.path.join(root, name)
            if os.path.relpath(path, work_src) not in wanted:
                os.remove(path)
    for rel in sorted(wanted):
        src = os.path.join(source, rel)
        dst = os.path.join(work_src, rel)
        if not os.path.isfile(src):
            continue
        if os.path.exists(dst):
            with open(src, "rb") as a, open(dst, "rb") as b:
                if a.read() == b.read():
                    continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy(src, dst)  # a new time stamp: the build must see the change


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folders", nargs="*", default=list(SUITES), help="folders to mutate")
    ap.add_argument("--sample", type=int, default=0, help="try only this many, chosen at random")
    ap.add_argument("--seed", type=int, default=20, help="seed of the sample")
    ap.add_argument("--only", default="", help="only changes whose 'file:line' contains this")
    ap.add_argument("--again", default="",
                    help="only the changes listed in this file (a survivors.txt of an earlier run)")
    ap.add_argument("--jobs", type=int, default=6, help="parallel build and test jobs")
    ap.add_argument("--work", default="build-mutate", help="work folder (copy and its build)")
    ap.add_argument("--list", action="store_true", help="list the changes, change nothing")
    ap.add_argument("--timeout", type=int, default=180, help="seconds a suite may take")
    args = ap.parse_args()

    source = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    work = os.path.abspath(os.path.join(source, args.work))
    work_src, work_build = os.path.join(work, "src"), os.path.join(work, "build")

    mutants = []
    for folder in args.folders:
        if folder not in SUITES:
            sys.exit("mutate: no suites known for %s (known: %s)" % (folder, " ".join(SUITES)))
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if not name.endswith((".cpp", ".h")) or name.startswith(SKIP_FILES):
                continue
            rel = os.path.join(folder, name)
            with open(os.path.join(source, rel)) as f:
                lines = f.readlines()
            for n, kind, new in mutants_of(rel, lines):
                mutants.append((folder, rel, n, kind, lines[n], new))
    total = len(mutants)
    if args.only:
        mutants = [m for m in mutants if args.only in "%s:%d" % (m[1], m[2] + 1)]
    if args.again:
        with open(args.again) as f:
            listed = f.read().split("\n")
        wanted = {(listed[i].split(" ")[0], listed[i + 2].strip()[2:])
                  for i in range(0, len(listed) - 2, 3) if listed[i] and not listed[i][0].isspace()}
        mutants = [m for m in mutants if ("%s:%d" % (m[1], m[2] + 1), m[5].strip()) in wanted]
    if args.sample and args.sample < total:
        mutants = sorted(random.Random(args.seed).sample(mutants, args.sample),
                         key=lambda m: (m[1], m[2]))
    print("mutate: %d changes in %s; trying %d" % (total, " ".join(args.folders), len(mutants)))
    if args.list:
        for folder, rel, n, kind, old, new in mutants:
            print("%s:%d %s\n  - %s\n  + %s" % (rel, n + 1, kind, old.strip(), new.strip()))
        return 0

    os.makedirs(work_src, exist_ok=True)
    sync_copy(source, work_src)
    log = open(os.path.join(work, "mutate.log"), "w")
    print("mutate: building the unchanged copy in %s (the first time takes minutes)" % work)
    if not os.path.exists(os.path.join(work_build, "CMakeCache.txt")):
        code, out = run(["cmake", "-S", work_src, "-B", work_build, "-DCMAKE_BUILD_TYPE=Release",
                         "-DTUNEBOX_BENCH=OFF"], log=log)
        if code != 0:
            sys.exit("mutate: configuring the copy failed, see %s/mutate.log" % work)
    code, out = run(["cmake", "--build", work_build, "-j%d" % args.jobs], log=log)
    if code != 0:
        sys.exit("mutate: the unchanged copy does not build, see %s/mutate.log" % work)
    # The suites must pass before any change, or every change would look killed.
    labels = sorted({lab for f in args.folders for lab in SUITES[f][0]})
    code, out = run(["ctest", "--test-dir", work_build, "-j%d" % args.jobs, "-L",
                     "^(%s)$" % "|".join(labels)], timeout=args.timeout * 3, log=log)
    if code != 0:
        sys.exit("mutate: the suites fail without any change, see %s/mutate.log" % work)

    current = {"path": None, "text": None}

    def restore():
        if current["path"] is not None:
            with open(current["path"], "w") as f:
                f.write(current["text"])
            current["path"] = None

    def interrupted(signum, frame):
        restore()
        print("\nmutate: interrupted; the copy is restored")
        sys.exit(130)

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)

    results = {"killed": [], "survived": [], "no build": [], "timeout": []}
    report = os.path.join(work, "survivors.txt")
    survivors = open(report, "w")
    started = time.time()
    try:
        for i, (folder, rel, n, kind, old, new) in enumerate(mutants, 1):
            where = "%s:%d" % (rel, n + 1)
            target = os.path.join(work_src, rel)
            with open(target) as f:
                text = f.read()
            lines = text.splitlines(keepends=True)
            lines[n] = new
            current["path"], current["text"] = target, text
            with open(target, "w") as f:
                f.write("".join(lines))
            labels, programs = SUITES[folder]
            log.write("\n=== %s %s\n- %s+ %s" % (where, kind, old, new))
            code, out = run(["cmake", "--build", work_build, "-j%d" % args.jobs, "--target"] +
                            programs, log=log)
            if code != 0:
                verdict = "no build"
            else:
                code, out = run(["ctest", "--test-dir", work_build, "-j%d" % args.jobs,
                                 "--stop-on-failure", "--timeout", "30", "-L",
                                 "^(%s)$" % "|".join(labels)], timeout=args.timeout, log=log)
                verdict = "timeout" if code is None else ("survived" if code == 0 else "killed")
                if verdict == "killed":
                    failed = re.findall(r"\d+ - (\S+) \(", out)
                    kind += " [" + (failed[0] if failed else "?") + "]"
            restore()
            results[verdict].append((where, kind, old.strip(), new.strip()))
            if verdict == "survived":
                survivors.write("%s %s\n  - %s\n  + %s\n" % (where, kind, old.strip(), new.strip()))
                survivors.flush()
            print("[%d/%d %3.0fs] %-9s %s %s" % (i, len(mutants), time.time() - started, verdict,
                                                 where, kind), flush=True)
    finally:
        # The next run's first build brings the copy's build back to the
        # unchanged sources.
        restore()

    survivors.close()
    print("\nmutate: tried %d of %d; killed %d, did not build %d, timed out %d, survived %d" %
          (len(mutants), total, len(results["killed"]), len(results["no build"]),
           len(results["timeout"]), len(results["survived"])))
    for where, kind, old, new in results["survived"]:
        print("survived %s %s\n  - %s\n  + %s" % (where, kind, old, new))
    print("mutate: survivors in %s, the whole log in %s/mutate.log" % (report, work))
    return 0


if __name__ == "__main__":
    sys.exit(main())
