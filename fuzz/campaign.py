"""The campaign's scheduler (run by campaign.sh): every target at once, each as one or more
libFuzzer fork-mode processes ("parents", each with K worker jobs), the cores given out by need.

    python3 campaign.py ROOT TOTAL_SECONDS WORKERS GOAL [target...]

With a goal (GOAL > 0 inputs per target): every target starts on one worker; after a short first
round, which measures each target's inputs a second per worker (libFuzzer's exec/s of the
finished jobs), the workers are shared out by what each still needs, (GOAL - inputs so far) /
rate: in proportion to it when all can get there in the time left, else first to the targets
that still can (the cheapest first), the rest to those furthest behind. A target that reaches
its goal stops and its workers are shared out again among the others. Without a goal the workers are shared out evenly and every target
runs the whole time. A target always keeps at least one worker, so with more targets than
workers the first round runs a few more processes than cores.

Inputs are libFuzzer's own counts: a parent prints the runs of each job it merges. A parent is
stopped through its stop file (its running jobs end and are merged), then SIGTERM; the jobs it
starts after the stop file only replay a few seeds and are not counted.
"""
import concurrent.futures
import glob
import hashlib
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time

JOB_LINE = re.compile(r"^#(\d+): cov: .* exec/s (\d+) .* job: (\d+)")


class Parent:
    """One fork-mode process of a target with `workers` jobs at a time."""

    def __init__(self, target, workers, index, horizon):
        self.target, self.workers = target, workers
        self.tmp = os.path.join(target.dir, f"tmp{index}")
        os.makedirs(self.tmp)
        self.log_path = os.path.join(target.dir, f"fork{index}.log")
        cmd = [target.binary, *target.flags, f"-fork={workers}", "-ignore_crashes=1", "-ignore_ooms=1",
               "-ignore_timeouts=1", f"-max_total_time={horizon}",
               f"-artifact_prefix={target.dir}/findings/", target.new, target.corpus]
        env = dict(os.environ, TMPDIR=self.tmp)
        with open(self.log_path, "w") as log:
            self.proc = subprocess.Popen(cmd, cwd=target.dir, env=env, stdout=log, stderr=subprocess.STDOUT,
                                         start_new_session=True)
        self.started = time.time()
        self.fuzzing_since = None  # once the seed corpus is loaded
        self.ended = None
        self.stop_job = None  # jobs numbered above this started after the stop file
        self.stop_asked = None
        self.stop_logs = set()
        self.runs = 0
        self.last_job = 0  # the highest job number merged so far
        self.rates = []  # exec/s of each finished job that ran a while
        self.cpu = 0.0  # CPU seconds of the parent and the jobs it waited for, once it has ended

    def temp_dir(self):
        dirs = glob.glob(os.path.join(self.tmp, "libFuzzerTemp*.dir"))
        return dirs[0] if dirs else None

    def update(self):
        runs, last, rates = 0, 0, []
        with open(self.log_path, errors="replace") as log:
            for line in log:
                if self.fuzzing_since is None and "starting to fuzz" in line:
                    self.fuzzing_since = time.time()
                m = JOB_LINE.match(line)
                if not m:
                    continue
                total, rate, job = int(m.group(1)), int(m.group(2)), int(m.group(3))
                if self.stop_job is None or job <= self.stop_job:
                    runs += total - last
                    if rate:
                        rates.append(rate)
                last = total
                self.last_job = max(self.last_job, job)
        self.runs, self.rates = runs, rates
        if self.ended is None and self.reap(os.WNOHANG):
            self.ended = time.time()

    def reap(self, flags=0):
        """Waits for the parent (without blocking under WNOHANG) and keeps the CPU time it and
        the jobs it waited for used: the inputs a second per core are counted against that."""
        if self.proc.returncode is not None:
            return True
        try:
            pid, status, usage = os.wait4(self.proc.pid, flags)
        except ChildProcessError:
            return True
        if pid == 0:
            return False
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        self.cpu = usage.ru_utime + usage.ru_stime
        return True

    def running(self):
        return self.ended is None

    def ask_stop(self):
        """Writes the stop file; the jobs running now end and are merged."""
        if self.stop_asked is not None or not self.running():
            return
        self.stop_asked = time.time()
        temp = self.temp_dir()
        if temp is None:  # still loading its seeds: nothing to merge yet
            self.stop_job = 0
            self.terminate()
            return
        self.update()
        self.stop_logs = set(glob.glob(os.path.join(temp, "*.log")))
        jobs = [int(os.path.basename(p)[:-4]) for p in self.stop_logs if os.path.basename(p)[:-4].isdigit()]
        # The jobs running now, and those merged before (between two jobs no log may be there).
        self.stop_job = max(jobs + [self.last_job])
        with open(os.path.join(temp, "STOP"), "wb") as f:
            f.write(b"\1")

    def finish_stop(self):
        """Once the jobs that ran at the stop have been merged (their logs are gone), ends the parent."""
        if self.stop_asked is None or not self.running():
            return
        merged = not any(os.path.exists(p) for p in self.stop_logs)
        if merged or time.time() - self.stop_asked > 60:
            self.terminate()

    def terminate(self):
        if self.proc.returncode is None:
            self.proc.send_signal(signal.SIGTERM)  # libFuzzer exits at its next merge
        deadline = time.time() + 15
        while not self.reap(os.WNOHANG) and time.time() < deadline:
            time.sleep(0.2)
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # jobs started after the stop file
        except ProcessLookupError:
            pass
        self.reap()
        self.update()
        self.ended = self.ended or time.time()

    def worker_seconds(self, now):
        if self.fuzzing_since is None:
            return 0.0
        return self.workers * ((self.ended or now) - self.fuzzing_since)


class Target:
    def __init__(self, root, work, name):
        self.name = name
        self.binary = f"{root}/build/fuzz/fuzz/{name}/{name}_fuzzer"
        self.corpus = f"{root}/fuzz/{name}/corpus"
        self.dir = os.path.join(work, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        self.new = os.path.join(self.dir, "new")
        os.makedirs(self.new)
        os.makedirs(os.path.join(self.dir, "findings"))
        self.flags = []
        options = f"{root}/fuzz/{name}/options"
        if os.path.exists(options):
            self.flags += shlex.split(open(options).read())
        if os.path.exists(f"{root}/fuzz/{name}/dict"):
            self.flags.append(f"-dict={root}/fuzz/{name}/dict")
        self.parents = []
        self.done = False
        self.edges_before = self.edges_after = None

    def runs(self):
        return sum(p.runs for p in self.parents)

    def workers(self):
        return sum(p.workers for p in self.parents if p.running() and p.stop_asked is None)

    def rate(self):
        """Inputs a second per worker: libFuzzer's exec/s of the last finished jobs."""
        rates = [r for p in self.parents for r in p.rates[-8:]]
        return sum(rates) / len(rates) if rates else None

    def start(self, workers, horizon):
        self.parents.append(Parent(self, workers, len(self.parents), horizon))

    def stop(self):
        for p in self.parents:
            p.ask_stop()

    def started(self):
        return min(p.started for p in self.parents)

    def ended(self):
        ends = [p.ended for p in self.parents]
        return None if None in ends else max(ends)


def edges(target):
    """Edges (libFuzzer's "cov") the kept corpus reaches, every input whole."""
    out = subprocess.run([target.binary, "-runs=0", target.corpus], capture_output=True, text=True,
                         errors="replace").stderr
    found = re.findall(r"INITED cov: (\d+)", out)
    return int(found[-1]) if found else None


def minimise(target):
    """The kept corpus becomes a smallest set of inputs with all the coverage of the old one and
    the new inputs. Inputs named by hand (seeds, regressions: anything not named by its SHA-1)
    always stay; the others are replaced by the set the merge picks."""
    out = os.path.join(target.dir, "min")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    # Without the target's -max_len, which would cut longer inputs short.
    with open(os.path.join(target.dir, "merge.log"), "w") as log:
        rc = subprocess.run([target.binary, "-merge=1", out, target.corpus, target.new], cwd=target.dir,
                            stdout=log, stderr=subprocess.STDOUT).returncode
    if rc != 0 or not os.listdir(out):
        return
    named = set()
    for f in os.listdir(target.corpus):
        path = os.path.join(target.corpus, f)
        if re.fullmatch(r"[0-9a-f]{40}", f):
            os.remove(path)
        else:
            named.add(hashlib.sha1(open(path, "rb").read()).hexdigest())
    for f in os.listdir(out):
        if f not in named:
            shutil.copy(os.path.join(out, f), target.corpus)


def share(targets, workers, goal, remaining):
    """Workers per target, by need: the worker-seconds each still needs, (goal - inputs) / rate.
    Every target keeps one; the targets that can still reach the goal get what they need to,
    the cheapest first, and the workers left go one by one to the target furthest behind (in
    proportion to need, when the goal is in reach for all)."""
    known = [t.rate() for t in targets if t.rate()]
    slowest = min(known) if known else 1.0
    need = {}
    for t in targets:
        need[t.name] = max(goal - t.runs(), 1) / (t.rate() or slowest) if goal else 1.0
    give = {t.name: 1 for t in targets}
    spare = workers - len(targets)
    if goal:
        for name in sorted(need, key=need.get):
            want = math.ceil(need[name] / max(remaining, 1)) - 1
            if want > spare:
                break
            give[name] += want
            spare -= want
    for _ in range(max(spare, 0)):
        name = max(need, key=lambda n: need[n] / give[n])
        give[name] += 1
    return give, sum(need.values()) / max(remaining, 1)


def status(targets, now, start, goal):
    parts = [f"{t.name} {t.runs() / 1e6:.2f}M/{t.workers()}w" + ("*" if t.done else "") for t in targets]
    sys.stderr.write(f"[{int(now - start)}s{' goal ' + str(goal) if goal else ''}] " + "  ".join(parts) + "\n")


def main():
    root, total, workers, goal = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    names = sys.argv[5:]
    work = os.path.join(root, "build/fuzz/campaign")
    os.makedirs(work, exist_ok=True)
    targets = [Target(root, work, n) for n in names]
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # through the finally below: no parent left

    sys.stderr.write(f"edges of the kept corpora ({len(targets)} targets)...\n")
    for t, e in zip(targets, pool.map(edges, targets)):
        t.edges_before = e

    start = time.time()
    end = start + total
    horizon = total + 600  # the scheduler stops every parent itself
    first_round = min(120, max(20, total // 15))
    shared = False
    last_status = start
    for t in targets:
        t.start(1, horizon)
    try:
        while True:
            time.sleep(2)
            now = time.time()
            for t in targets:
                for p in t.parents:
                    p.update()
                    p.finish_stop()
                if not t.done and (goal and t.runs() >= goal or all(not p.running() for p in t.parents)):
                    t.done = True
                    t.stop()
            active = [t for t in targets if not t.done]
            if now >= end or not active:
                break
            if now - start >= first_round or shared:
                busy = sum(t.workers() for t in active)
                if not shared or busy < workers:
                    give, need = share(active, workers, goal, end - now)
                    if not shared:
                        sys.stderr.write(f"after {int(now - start)}s: inputs a second per worker "
                                         + ", ".join(f"{t.name} {int(t.rate() or 0)}" for t in active) + "\n")
                        if goal:
                            sys.stderr.write(f"the goal needs about {need:.1f} workers for the {int(end - now)}s "
                                             f"left; there are {workers}\n")
                    shared = True
                    for t in sorted(active, key=lambda t: t.workers() - give[t.name]):
                        extra = give[t.name] - t.workers()
                        if extra > 0 and busy < max(workers, len(active)):
                            extra = min(extra, max(workers, len(active)) - busy)
                            t.start(extra, horizon)
                            busy += extra
            if now - last_status >= 60:
                status(targets, now, start, goal)
                last_status = now
        for t in targets:
            t.stop()
        while any(p.running() for t in targets for p in t.parents):
            time.sleep(1)
            for t in targets:
                for p in t.parents:
                    p.update()
                    p.finish_stop()
    finally:
        for t in targets:
            for p in t.parents:
                if p.running():
                    try:
                        os.killpg(p.proc.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
    status(targets, time.time(), start, goal)

    sys.stderr.write("minimising the corpora and measuring their edges...\n")
    list(pool.map(minimise, targets))
    for t, e in zip(targets, pool.map(edges, targets)):
        t.edges_after = e

    rows = [f"{'target':<22} {'inputs':>12} {'seconds':>8} {'workers':>7} {'inputs/s':>10} {'per worker':>10} "
            f"{'per core':>9} {'edges':>7} {'after':>7} {'findings':>8}"]
    for t in targets:
        now = time.time()
        seconds = max((t.ended() or now) - t.started(), 1)
        core_seconds = sum(p.worker_seconds(now) for p in t.parents)
        cpu = sum(p.cpu for p in t.parents)
        found = len(os.listdir(os.path.join(t.dir, "findings")))
        rows.append(f"{t.name:<22} {t.runs():>12} {int(seconds):>8} {core_seconds / seconds:>7.1f} "
                    f"{int(t.runs() / seconds):>10} {int(t.runs() / max(core_seconds, 1)):>10} "
                    f"{int(t.runs() / max(cpu, 1)):>9} "
                    f"{t.edges_before if t.edges_before is not None else '?':>7} "
                    f"{t.edges_after if t.edges_after is not None else '?':>7} {found:>8}")
    table = "\n".join(rows) + "\n"
    if goal:
        short = [t.name for t in targets if t.runs() < goal]
        table += f"goal {goal} inputs per target: " + (f"not reached by {', '.join(short)}" if short else "reached by all") + "\n"
    open(os.path.join(work, "table.txt"), "w").write(table)
    sys.stdout.write(table)


if __name__ == "__main__":
    main()
