#!/usr/bin/env python3
# A mutation pass over the commit and the write pool: each mutant changes one statement or one
# condition of the code that puts files in place and writes them (it deletes a statement,
# inverts the condition of an if, while or for, or swaps a true and a false), is built, and
# is run against the tests. A mutant no test catches shows a line no test guards: it gets a
# test, or a reason in the result file why it is harmless.
#
#   python3 tests/mutate.py [--jobs N] [--e2e] [--results FILE] [--list] [--only FILE:LINE ...]
#
# Each of the N jobs works in a copy of the working tree (its uncommitted changes too) under
# $TMPDIR/peltrak-mutate, with a Ninja build of its own, rebuilt incrementally for each mutant
# (one object and the links). A mutant is killed when the unit tests (with the program whose
# allocations fail in turn) fail or run over their time (a hang), or with --e2e, when the
# unit tests pass, by a failing end-to-end test; one that does not build is counted and
# dropped. The unmutated copy must pass first. The result
# file lists every surviving mutant, each with the reason it is harmless carried over from the
# file's last version (the same file, kind and texts; line numbers may move). Not part of CI:
# a full pass takes some minutes.
#
# Run as root, a mutant that breaks the check for a device lets the tests' runs rename a file
# over /dev/full, after which every test that writes to it fails, whichever mutant is on
# trial. So the pass checks /dev/full after each mutant and puts the device back; the
# verdicts of every mutant on trial meanwhile are taken again one at a time at the end, where
# a mutant whose own run replaces the device is killed by that.
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.path.join(ROOT, "tests", "mutate-results.txt")

# The code under test: whole files, or the named functions of a file.
TARGETS = [
    ("staging/new_texts.cc", None),
    ("driver/replace_target.cc", None),
    ("driver/run.cc", ["remove_created_files", "put_in_turn", "put_new_texts_in_place",
                       "settle_failed_commit", "commit_steps", "commit", "commit_remainder"]),
    ("write_pool/write_pool.cc", None),
]

UNIT_TIMEOUT = 60  # seconds; the whole unit suite takes about one, a gate gives up after 60
E2E_TIMEOUT = 600
UNEXPLAINED = "(unexplained)"

# Lines that hold no statement of their own.
SKIPPED = re.compile(r"^(#|//|namespace\b|using\b|template\b|struct\b|class\b|public:|private:"
                     r"|case\b|default:|[{}]|\}?\s*else\s*\{?$)")
# A declaration (deleting it would not build), or a return of a value (deleting it would fall
# off the end of the function).
DECLARATION = re.compile(r"^(const\s+|static\s+|constexpr\s+)*(auto|bool|int|char|unsigned|"
                         r"std::[\w:]+(<.*>)?|[A-Z]\w*(::\w+)*(<.*>)?)[\s*&]+\w+\s*(=|\{|\(|;|\[)")
RETURN_VALUE = re.compile(r"^return\s+[^;]")


def code_part(line):
    """The line without a trailing // comment (outside string and character literals)."""
    quote = None
    i = 0
    while i < len(line):
        c = line[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif line.startswith("//", i):
            return line[:i]
        i += 1
    return line


def regions(lines, functions):
    """The line indexes to mutate: every line, or the bodies of `functions`."""
    if functions is None:
        return list(range(len(lines)))
    chosen = []
    for name in functions:
        start = next((i for i, l in enumerate(lines)
                      if re.match(r"^[^\s/#].*\b%s\(" % re.escape(name), l)), None)
        if start is None:
            sys.exit("mutate.py: no function %s" % name)
        depth, i, opened = 0, start, False
        while True:
            depth += code_part(lines[i]).count("{") - code_part(lines[i]).count("}")
            opened = opened or "{" in code_part(lines[i])
            chosen.append(i)
            if opened and depth == 0:
                break
            i += 1
    return sorted(set(chosen))


def statement_end(lines, start):
    """The last line of the statement that begins at `start`, or None if it is no plain one."""
    depth = 0
    for i in range(start, min(start + 8, len(lines))):
        code = code_part(lines[i]).rstrip()
        depth += code.count("(") - code.count(")")
        if depth == 0 and code.endswith(";"):
            return i
        if depth == 0 and code.endswith(("{", "}")):
            return None
    return None


def block_end(lines, start):
    """The line that closes the block of the if, for or while at `start`, when it has no else."""
    depth, opened = 0, False
    for i in range(start, len(lines)):
        code = code_part(lines[i])
        depth += code.count("{") - code.count("}")
        opened = opened or "{" in code
        if opened and depth == 0:
            after = previous_code(lines, len(lines)) if i + 1 >= len(lines) else lines[i + 1]
            if code.strip() != "}" or after.strip().startswith("else"):
                return None
            return i
        if not opened and code.rstrip().endswith(";"):
            return None
    return None


def previous_code(lines, i):
    """The code of the last line before `i` that holds any, stripped; None when there is none."""
    for j in range(i - 1, -1, -1):
        code = code_part(lines[j]).strip()
        if code:
            return code
    return None


def matching_paren(text, open_at):
    """The index of the parenthesis that closes the one at `open_at`."""
    depth = 0
    for i in range(open_at, len(text)):
        depth += {"(": 1, ")": -1}.get(text[i], 0)
        if depth == 0:
            return i
    return None


def inverted(text):
    """`text` (one or more lines) with the condition of its first if, while or for inverted."""
    found = re.search(r"\b(if|while|for)\s*\(", text)
    if not found:
        return None
    open_at = found.end() - 1
    close = matching_paren(text, open_at)
    if close is None:
        return None
    inner = text[open_at + 1:close]
    # The condition: after an init-statement's ';'; in a for, between its two ';'.
    cuts, depth = [], 0
    for i, c in enumerate(inner):
        depth += {"(": 1, ")": -1, "{": 1, "}": -1}.get(c, 0)
        if c == ";" and depth == 0:
            cuts.append(i)
    if found.group(1) == "for":
        if len(cuts) != 2:
            return None  # a range-for
        lo, hi = cuts[0] + 1, cuts[1]
    else:
        lo, hi = (cuts[0] + 1 if cuts else 0), len(inner)
    cond = inner[lo:hi].strip()
    if not cond:
        return None
    lead = inner[lo:hi][:len(inner[lo:hi]) - len(inner[lo:hi].lstrip())]
    new_inner = inner[:lo] + lead + "!(" + cond + ")" + inner[hi:]
    return text[:open_at + 1] + new_inner + text[close:]


def mutants_of(path, functions):
    """Every mutant of the file: (line index, end index, kind, original, replacement lines)."""
    with open(os.path.join(ROOT, path)) as f:
        lines = f.read().split("\n")
    found = []
    for i in regions(lines, functions):
        code = code_part(lines[i])
        s = code.strip()
        if not s or SKIPPED.match(s):
            continue
        indent = lines[i][:len(lines[i]) - len(lines[i].lstrip())]
        # Deletion of the statement that begins here (an if with its one-line body too).
        end = statement_end(lines, i)
        if end is None and re.match(r"^(if|for|while)\b", s):
            end = block_end(lines, i)
        before = previous_code(lines, i)
        starts = before is None or before.endswith((";", "{", "}", ")", ":"))
        plain = not DECLARATION.match(s) and not RETURN_VALUE.match(s)
        if end is not None and starts and plain and not s.startswith("else"):
            found.append((i, end, "delete", [indent + ";"]))
        # Inversion of a condition that begins on this line.
        if re.search(r"\b(if|while|for)\s*\(", code):
            for end in range(i, min(i + 6, len(lines))):
                text = "\n".join(lines[i:end + 1])
                opened = re.search(r"\b(if|while|for)\s*\(", text)
                if matching_paren(text, opened.end() - 1) is not None:
                    new = inverted(text)
                    if new is not None:
                        found.append((i, end, "invert", new.split("\n")))
                    break
        # true and false swapped, one at a time.
        for word in re.finditer(r"\b(true|false)\b", code):
            swap = "false" if word.group(1) == "true" else "true"
            new = lines[i][:word.start()] + swap + lines[i][word.end():]
            found.append((i, i, "swap", [new]))
    return lines, found


class Copy:
    """A copy of the tree with a build of its own, in which one mutant at a time is tried."""

    def __init__(self, base, index):
        self.src = os.path.join(base, "w%d" % index, "src")
        self.build = os.path.join(base, "w%d" % index, "build")
        shutil.rmtree(os.path.dirname(self.src), ignore_errors=True)
        files = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=ROOT,
                               check=True, capture_output=True).stdout.split(b"\0")
        for name in map(os.fsdecode, filter(None, files)):  # names of any bytes
            if name.startswith("build") or not os.path.isfile(os.path.join(ROOT, name)):
                continue
            os.makedirs(os.path.dirname(os.path.join(self.src, name)), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), os.path.join(self.src, name))

    def configure(self):
        subprocess.run(["cmake", "-S", self.src, "-B", self.build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, capture_output=True)
        return self.compile(jobs=4)

    def compile(self, jobs=2):
        done = subprocess.run(["cmake", "--build", self.build, "-j%d" % jobs], capture_output=True)
        return done.returncode == 0

    def write(self, path, lines):
        full = os.path.join(self.src, path)
        with open(full, "w") as f:
            f.write("\n".join(lines))
        stamp = time.time_ns()
        os.utime(full, ns=(stamp, stamp))  # newer than its object, whatever the clock's grain

    def unit_tests(self):
        """None when the unit tests and the run whose allocations fail in turn all pass."""
        for program in ("peltrak_tests", "peltrak_memory_tests"):
            try:
                done = subprocess.run([os.path.join(self.build, "tests", program)],
                                      cwd=self.build, capture_output=True, timeout=UNIT_TIMEOUT,
                                      env=dict(os.environ, GTEST_BRIEF="1"))
            except subprocess.TimeoutExpired:
                return "killed by %s (time out)" % program
            if done.returncode != 0:
                failed = re.findall(r"\[  FAILED  \] (\S+\.\S+) \(",
                                    done.stdout.decode(errors="replace"))
                return "killed by " + (", ".join(sorted(set(failed))[:3]) or program + " (a crash)")
        return None

    def e2e_tests(self):
        try:
            done = subprocess.run(["ctest", "--test-dir", self.build, "-R", r"^e2e\.", "-j4",
                                   "--timeout", "300"], capture_output=True, timeout=E2E_TIMEOUT)
        except subprocess.TimeoutExpired:
            return "killed by the end-to-end tests (time out)"
        if done.returncode == 0:
            return None
        failed = re.findall(r"\d+ - (e2e\.\S+) \(", done.stdout.decode(errors="replace"))
        return "killed by " + (", ".join(failed[:3]) or "the end-to-end tests")


class DevFullGuard:
    """Notices /dev/full replaced by a file and puts the device back, counting each time."""

    PATH = "/dev/full"

    def __init__(self):
        self.lock = threading.Lock()
        self.repairs = 0

    def intact(self):
        try:
            return stat.S_ISCHR(os.lstat(self.PATH).st_mode)
        except FileNotFoundError:
            return False

    def repair(self):
        """True when the device had to be put back."""
        with self.lock:
            if self.intact():
                return False
            try:
                if os.path.lexists(self.PATH):
                    os.remove(self.PATH)
                os.mknod(self.PATH, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
                os.chmod(self.PATH, 0o666)
            except OSError as error:
                sys.exit("mutate.py: %s was replaced by a file and could not be put back (%s);"
                         " restore it: rm -f %s && mknod -m 666 %s c 1 7"
                         % (self.PATH, error, self.PATH, self.PATH))
            self.repairs += 1
            return True


def try_mutant(copy, path, lines, mutant, e2e):
    """How the mutant fared: 'not built', 'survived' or the test that killed it."""
    start, end, _, replacement = mutant
    copy.write(path, lines[:start] + replacement + lines[end + 1:])
    try:
        if not copy.compile():
            return "not built"
        verdict = copy.unit_tests()
        if verdict is None and e2e:
            verdict = copy.e2e_tests()
        return verdict or "survived"
    finally:
        copy.write(path, lines)


def record_of(path, lines, mutant):
    """The mutant as the result file names it: its place, kind, original and mutated text."""
    start, end, kind, replacement = mutant
    before = " ".join(l.strip() for l in lines[start:end + 1])
    after = " ".join(l.strip() for l in replacement)
    return "%s:%d: %s: `%s` -> `%s`" % (path, start + 1, kind, before, after)


def key_of(record):
    """A record without its line number, which moves as the code changes."""
    return re.sub(r"^([^:]+):\d+:", r"\1:", record)


def earlier_reasons(results):
    """The reasons of the last result file, by the key of their mutant."""
    reasons = {}
    if not os.path.exists(results):
        return reasons
    with open(results) as f:
        lines = f.read().split("\n")
    for record, reason in zip(lines, lines[1:]):
        if re.match(r"^\S+:\d+: ", record) and reason.startswith("    why: "):
            reasons[key_of(record)] = reason[len("    why: "):]
    return reasons


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--jobs", type=int, default=min(8, max(1, (os.cpu_count() or 2) // 2)))
    parser.add_argument("--e2e", action="store_true",
                        help="run the end-to-end tests on the mutants the unit tests let live")
    parser.add_argument("--results", default=RESULTS)
    parser.add_argument("--only", nargs="*",
                        help="FILE:LINE of the mutants to try; their verdicts are printed, the"
                        " result file is left as it is")
    parser.add_argument("--list", action="store_true", help="list the mutants, try none")
    args = parser.parse_args()

    work = []
    for path, functions in TARGETS:
        lines, found = mutants_of(path, functions)
        for m in found:
            if args.only is None or "%s:%d" % (path, m[0] + 1) in args.only:
                work.append((path, lines, m))
    if args.list:
        for path, lines, m in work:
            print(record_of(path, lines, m))
        return
    base = os.path.join(tempfile.gettempdir(), "peltrak-mutate")
    print("%d mutants, %d jobs, in %s" % (len(work), args.jobs, base), flush=True)

    # The tree the copies hold: its commit, and whether it had changes (the results aside).
    args.tree = (subprocess.run(["git", "rev-parse", "--short", "HEAD"], cwd=ROOT,
                                capture_output=True, text=True).stdout.strip(),
                 subprocess.run(["git", "status", "--porcelain", "--untracked-files=no", "--",
                                 ".", ":!" + os.path.relpath(args.results, ROOT)], cwd=ROOT,
                                capture_output=True, text=True).stdout.strip() != "")
    copies = [Copy(base, i) for i in range(args.jobs)]
    ready = [None] * len(copies)

    def prepare(i):
        ready[i] = copies[i].configure() and copies[i].unit_tests() is None

    threads = [threading.Thread(target=prepare, args=(i,)) for i in range(len(copies))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if not all(ready):
        sys.exit("mutate.py: the unmutated tree does not build or pass its unit tests")
    guard = DevFullGuard()
    if not guard.intact():
        sys.exit("mutate.py: %s is not the device; restore it first: rm -f %s && mknod -m 666"
                 " %s c 1 7" % ((guard.PATH,) * 3))

    verdicts = [None] * len(work)
    lock = threading.Lock()
    progress = [0]

    suspect = []  # mutants on trial while /dev/full was not the device

    def run_shard(i):
        for n in range(i, len(work), len(copies)):
            path, lines, m = work[n]
            repairs_before = guard.repairs
            verdicts[n] = try_mutant(copies[i], path, lines, m, args.e2e)
            with lock:
                if guard.repair() or guard.repairs != repairs_before:
                    suspect.append(n)
                progress[0] += 1
                if verdicts[n] == "survived" or args.only is not None:
                    print("%s: %s" % (verdicts[n], record_of(path, lines, m)), flush=True)
                if progress[0] % 50 == 0:
                    print("%d/%d" % (progress[0], len(work)), flush=True)

    started = time.time()
    threads = [threading.Thread(target=run_shard, args=(i,)) for i in range(len(copies))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for n in sorted(suspect):
        path, lines, m = work[n]
        verdicts[n] = try_mutant(copies[0], path, lines, m, args.e2e)
        if guard.repair():
            verdicts[n] = "killed: its run put a file in place of /dev/full"
        if verdicts[n] == "survived" or args.only is not None:
            print("%s: %s" % (verdicts[n], record_of(path, lines, m)), flush=True)
    if suspect:
        print("%d mutants tried again one at a time, /dev/full having been replaced" %
              len(suspect), flush=True)
    if args.only is None:
        write_results(args, work, verdicts, time.time() - started)
    shutil.rmtree(base, ignore_errors=True)


def write_results(args, work, verdicts, seconds):
    """Writes the result file: the counts, then each surviving mutant and why it is harmless."""
    reasons = earlier_reasons(args.results)
    commit, dirty = args.tree
    survivors = [record_of(p, l, m) for (p, l, m), v in zip(work, verdicts) if v == "survived"]
    counts = {k: sum(1 for v in verdicts if v == k) for k in ("survived", "not built")}
    killed = len(verdicts) - counts["survived"] - counts["not built"]
    hung = sum(1 for v in verdicts if v.endswith("(time out)"))
    out = [
        "# The last full mutation pass (python3 tests/mutate.py%s), at %s%s, %s." % (
            " --e2e" if args.e2e else "", commit, " with uncommitted changes" if dirty else "",
            time.strftime("%Y-%m-%d")),
        "# Files: " + ", ".join(p if f is None else "%s (%s)" % (p, ", ".join(f))
                                 for p, f in TARGETS) + ".",
        "# %d mutants: %d killed (%d of them by running over the time), %d not built, %d"
        " survived; %.0f s on %d jobs." % (len(verdicts), killed, hung, counts["not built"],
                                           counts["survived"], seconds, args.jobs),
        "# Each surviving mutant, then why it is harmless.",
        "",
    ]
    for record in survivors:
        out += [record, "    why: " + reasons.get(key_of(record), UNEXPLAINED)]
    with open(args.results, "w") as f:
        f.write("\n".join(out) + "\n")
    unexplained = sum(1 for r in survivors if key_of(r) not in reasons)
    print("%s: %d survived, %d unexplained" % (args.results, len(survivors), unexplained))


if __name__ == "__main__":
    main()
