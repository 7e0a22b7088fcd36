#!/usr/bin/env python3
"""Runs the shared conversion cases (conversion_cases.json) against the converter.

    run_cli_cases.py EWP4 SAMPLES LONG WORK [NAME-SUBSTRING]

Each case runs in a fresh folder under WORK; the format is in README.md.
"""
import json
import os
import re
import resource
import shutil
import socket
import stat
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NOBODY = 65534


class Failure(Exception):
    pass


class Runner:
    def __init__(self, ewp4, samples, long_sample, work):
        self.ewp4 = ewp4
        self.samples = samples
        self.long = long_sample
        self.work = work
        with open(os.path.join(HERE, "conversion_cases.json")) as f:
            data = json.load(f)
        self.fixtures = data["fixtures"]
        self.cases = data["cases"]

    # ---- setup ----------------------------------------------------------
    def sample(self, name):
        if name == "@long":
            return self.long
        return os.path.join(self.samples, name.lstrip("@") + ("" if "." in name else ".ewp"))

    def place(self, dir, path):
        full = os.path.join(dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    def setup(self, dir, actions):
        for a in actions:
            count = a.get("count")
            for i in range(1, (count or 1) + 1):
                to = a.get("to", "").replace("{i}", str(i))
                if "copy" in a:
                    full = self.place(dir, to)
                    if os.path.lexists(full):
                        os.remove(full)
                    shutil.copyfile(self.sample(a["copy"]), full)
                    if "age_seconds" in a:
                        then = time.time() - a["age_seconds"]
                        os.utime(full, (then, then))
                elif "cut" in a:
                    with open(self.sample(a["cut"]), "rb") as f:
                        data = f.read(a["at"])
                    with open(self.place(dir, to), "wb") as f:
                        f.write(data)
                elif "fixture" in a:
                    with open(self.place(dir, to), "wb") as f:
                        f.write(bytes.fromhex(self.fixtures[a["fixture"]]))
                elif "text" in a:
                    with open(self.place(dir, to), "w") as f:
                        f.write(a["text"])
                elif "symlink" in a:
                    os.symlink(a["symlink"], self.place(dir, a["at"]))
                elif "chmod" in a:
                    os.chmod(os.path.join(dir, a["path"]), int(a["chmod"], 8))
                else:
                    raise Failure("unknown setup action %r" % a)

    # ---- running --------------------------------------------------------
    def argument(self, arg):
        return self.sample(arg) if arg in ("@letter", "@table", "@long") else arg

    def convert_args(self, op):
        args = [op.get("format", "text")]
        if "output" in op:
            args += ["-o", op["output"]]
        if "paragraphs" in op:
            args += ["--paragraphs", op["paragraphs"]]
        if "index" in op:
            args += ["--index", op["index"]]
        if "fields" in op:
            args += ["--fields", op["fields"]]
        if "jobs" in op:
            args += ["-j", str(op["jobs"])]
        for key, flag in (("recursive", "-r"), ("no_clobber", "-n"), ("force", "-f")):
            if op.get(key):
                args.append(flag)
        return args + ["--"] + [self.argument(i) for i in op["inputs"]]

    def info_args(self, op):
        args = ["info"]
        if op.get("recursive"):
            args.append("-r")
        if op.get("json"):
            args.append("--json")
        return args + ["--"] + [self.argument(i) for i in op["inputs"]]

    def run(self, dir, args, op, as_nobody):
        env = dict(os.environ)
        env.update(op.get("env", {}))
        env["COLUMNS"] = "80"
        limit = op.get("file_size_limit")

        def child():
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            if as_nobody:
                os.setgroups([])
                os.setgid(NOBODY)
                os.setuid(NOBODY)

        stdin = open(os.path.join(dir, op["stdin"]), "rb") if "stdin" in op else subprocess.DEVNULL
        out = op.get("stdout", "pipe")
        peer = None
        collected = []
        if isinstance(out, dict):
            flags = {"write": os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                     "append": os.O_WRONLY | os.O_APPEND,
                     "readwrite": os.O_RDWR}[out["mode"]]
            stdout = os.open(os.path.join(dir, out["file"]), flags, 0o644)
        elif out == "socket":
            mine, theirs = socket.socketpair()
            stdout = theirs.fileno()
            peer = theirs

            def drain():
                while True:
                    data = mine.recv(65536)
                    if not data:
                        break
                    collected.append(data)
                mine.close()

            reader = threading.Thread(target=drain)
            reader.start()
        else:
            stdout = subprocess.PIPE
        proc = subprocess.Popen([self.ewp4] + args, cwd=dir, env=env, stdin=stdin, stdout=stdout,
                                stderr=subprocess.PIPE, preexec_fn=child)
        if peer is not None:
            peer.close()
        if isinstance(stdout, int):
            if not isinstance(out, str):
                os.close(stdout)
        if stdout == subprocess.PIPE and op.get("read_first_line_only"):
            collected.append(proc.stdout.readline())
            proc.stdout.close()
            err = proc.stderr.read()
            proc.wait()
        else:
            got, err = proc.communicate(timeout=300)
            if got:
                collected.append(got)
        if out == "socket":
            reader.join()
        if stdin is not subprocess.DEVNULL:
            stdin.close()
        return proc.returncode, b"".join(collected), err.decode("utf-8", "replace")

    # ---- checking -------------------------------------------------------
    def check(self, dir, expect, code, out, err, before):
        problems = []

        def need(ok, what):
            if not ok:
                problems.append(what)

        if "exit" in expect:
            need(code == expect["exit"], "exit %d, expected %d" % (code, expect["exit"]))
        if "exit_any_of" in expect:
            need(code in expect["exit_any_of"], "exit %d, expected one of %s" % (code, expect["exit_any_of"]))
        for text in expect.get("stderr", []):
            need(text in err, "standard error lacks %r" % text)
        text_out = out.decode("utf-8", "replace")
        for text in expect.get("stdout", []):
            need(text in text_out, "standard output lacks %r" % text)
        if "stdout_same_as" in expect:
            with open(os.path.join(self.samples, expect["stdout_same_as"]), "rb") as f:
                need(out == f.read(), "standard output differs from %s" % expect["stdout_same_as"])
        if "outcomes" in expect:
            found = summary(err)
            if found is None:
                problems.append("no summary line")
            else:
                for kind in ("converted", "damaged", "refused", "failed", "skipped"):
                    want = expect["outcomes"].get(kind, 0)
                    need(found.get(kind, 0) == want, "%s: %d, expected %d" % (kind, found.get(kind, 0), want))
        for path in expect.get("unchanged", []):
            need(contents(os.path.join(dir, path)) == before.get(path), "%s was changed" % path)
        for path in expect.get("exists", []):
            need(os.path.lexists(os.path.join(dir, path)), "%s is missing" % path)
        for path in expect.get("absent", []):
            need(not os.path.lexists(os.path.join(dir, path)), "%s exists" % path)
        for path in expect.get("is_link", []):
            need(os.path.islink(os.path.join(dir, path)), "%s is no longer a link" % path)
        for path, sample in expect.get("same_as", {}).items():
            with open(os.path.join(self.samples, sample), "rb") as f:
                need(contents(os.path.join(dir, path)) == f.read(), "%s differs from %s" % (path, sample))
        for path, texts in expect.get("contains", {}).items():
            held = (contents(os.path.join(dir, path)) or b"").decode("utf-8", "replace")
            for text in texts:
                need(text in held, "%s lacks %r" % (path, text))
        if "info" in expect:
            records = [json.loads(line) for line in text_out.splitlines() if line.strip()]
            need(len(records) == 1, "info gave %d records" % len(records))
            if records:
                for key, value in expect["info"].items():
                    got = records[0].get(key)
                    if isinstance(value, dict):
                        for sub, v in value.items():
                            need(isinstance(got, dict) and got.get(sub) == v,
                                 "info %s.%s is %r, expected %r" % (key, sub, (got or {}).get(sub), v))
                    else:
                        need(got == value, "info %s is %r, expected %r" % (key, got, value))
        if expect.get("no_partial"):
            left = [os.path.join(r, n) for r, _, names in os.walk(dir) for n in names if n.endswith(".partial")]
            need(not left, "temporary files left: %s" % left)
        return problems

    def run_case(self, number, case):
        if "cli" not in case.get("front_ends", ["cli"]):
            return None
        as_nobody = False
        if "ordinary_user" in case.get("needs", []) and os.geteuid() == 0:
            as_nobody = True
        dir = os.path.join(self.work, "case%02d" % number)
        if os.path.exists(dir):
            subprocess.run(["chmod", "-R", "u+rwx", dir])
            shutil.rmtree(dir)
        os.makedirs(dir)
        problems = []
        for step_number, step in enumerate(case["steps"], 1):
            if "setup" in step:
                self.setup(dir, step["setup"])
                if as_nobody:
                    for root, dirs, files in os.walk(dir):
                        for name in dirs + files:
                            os.lchown(os.path.join(root, name), NOBODY, NOBODY)
                    os.chown(dir, NOBODY, NOBODY)
                continue
            if "convert" in step:
                op = step["convert"]
                args = self.convert_args(op)
            elif "info" in step:
                op = step["info"]
                args = self.info_args(op)
            else:
                op = {}
                args = [self.argument(a) for a in step["cli"]]
            before = snapshot(dir)
            code, out, err = self.run(dir, args, op, as_nobody)
            for problem in self.check(dir, step["expect"], code, out, err, before):
                problems.append("step %d (ewp4 %s): %s\n      stderr: %s" %
                                (step_number, " ".join(args), problem, err.strip()[:400]))
        return problems


def contents(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def snapshot(dir):
    held = {}
    for root, _, names in os.walk(dir):
        for name in names:
            full = os.path.join(root, name)
            if os.path.isfile(full) and not os.path.islink(full):
                held[os.path.relpath(full, dir)] = contents(full)
            elif os.path.islink(full):
                held[os.path.relpath(full, dir)] = contents(full)
    return held


def summary(err):
    """The counts of the last summary line: '2 converted, 0 damaged, ...'."""
    found = None
    for line in err.splitlines():
        if re.search(r"\d+ converted, \d+ damaged", line):
            found = {kind: int(n) for n, kind in re.findall(r"(\d+) (converted|damaged|refused|failed|skipped)", line)}
    return found


def main():
    ewp4, samples, long_sample, work = (os.path.abspath(a) for a in sys.argv[1:5])
    only = sys.argv[5] if len(sys.argv) > 5 else ""
    os.makedirs(work, exist_ok=True)
    os.chmod(work, os.stat(work).st_mode | stat.S_IXOTH | stat.S_IROTH)
    runner = Runner(ewp4, samples, long_sample, work)
    failed = passed = 0
    for number, case in enumerate(runner.cases, 1):
        if only not in case["name"]:
            continue
        problems = runner.run_case(number, case)
        if problems is None:
            continue
        if problems:
            failed += 1
            print("FAIL %s [%s]" % (case["name"], case.get("defect", "")))
            for p in problems:
                print("    " + p)
        else:
            passed += 1
            print("ok   %s" % case["name"])
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
