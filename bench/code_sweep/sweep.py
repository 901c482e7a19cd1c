#!/usr/bin/env python3
"""Real-file sweep of the code languages: each file is read by the language in
a process of its own (bench/code_sweep/code_sweep.cpp), so a crash, a
sanitizer report or a runaway costs only that file.

    sweep.py [--worker build/bench/code_sweep/code_sweep] [--per-language 150]
             [--jobs 4] [--timeout 120] [--json out.json] LANGUAGE=FOLDER[:GLOB][,FOLDER[:GLOB]] ...

For example:  "Python=/usr/lib/python3.11:*.py" "C++=/usr/include/boost:*.hpp"

For each language: the files read, the share with error nodes, the memory
peak per MB of input (the worker's peak resident size above what it had
once the language was loaded, the input included; median and worst over files of 16 KB or more, and
the whole: all peaks over all megabytes), the slowest file, and every crash or
sanitizer report with its file. Files are taken in sorted order, the first
--per-language of them, skipping empty files and files that are not UTF-8.
"""
import argparse
import fnmatch
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def files_of(choice, limit):
    out = []
    for part in choice.split(','):
        folder, _, pattern = part.partition(':')
        pattern = pattern or '*'
        found = []
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                if fnmatch.fnmatch(name, pattern):
                    path = os.path.join(dirpath, name)
                    if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) > 0:
                        found.append(path)
        out.extend(found)
    kept = []
    for path in out:
        try:
            with open(path, 'rb') as f:
                f.read().decode('utf-8')
        except (UnicodeDecodeError, OSError):
            continue
        kept.append(path)
        if len(kept) >= limit:
            break
    return kept


def run_measured(worker, args, timeout):
    """Runs the worker with os.wait4 so that its own peak resident size is known."""
    r, w = os.pipe()
    er, ew = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(w, 1)
        os.dup2(ew, 2)
        os.close(r)
        os.close(er)
        env = dict(os.environ, QT_QPA_PLATFORM='offscreen', ASAN_OPTIONS='detect_leaks=0:abort_on_error=1')
        try:
            import resource
            resource.setrlimit(resource.RLIMIT_CPU, (timeout, timeout + 5))
        except (ImportError, ValueError):
            pass
        os.execve(worker, [worker] + args, env)
    os.close(w)
    os.close(ew)
    out = b''
    err = b''
    import selectors
    sel = selectors.DefaultSelector()
    sel.register(r, selectors.EVENT_READ)
    sel.register(er, selectors.EVENT_READ)
    open_fds = 2
    deadline = time.time() + timeout
    while open_fds:
        left = deadline - time.time()
        if left <= 0:
            os.kill(pid, 9)
            break
        for key, _ in sel.select(timeout=left):
            chunk = os.read(key.fd, 65536)
            if not chunk:
                sel.unregister(key.fd)
                open_fds -= 1
            elif key.fd == r:
                out += chunk
            else:
                err = (err + chunk)[-20000:]
    os.close(r)
    os.close(er)
    _, status, usage = os.wait4(pid, 0)
    peak = usage.ru_maxrss
    text = err.decode('utf-8', 'replace')
    code = os.waitstatus_to_exitcode(status)
    if time.time() >= deadline:
        return None, peak, 'timed out after %d s' % timeout
    if code != 0 or 'Sanitizer' in text or 'runtime error' in text:
        lines = [l for l in text.splitlines() if 'ERROR' in l or 'runtime error' in l]
        return None, peak, 'exit %d: %s' % (code, (lines[0] if lines else text[-300:]).strip())
    try:
        return json.loads(out.decode().strip().splitlines()[-1]), peak, None
    except (ValueError, IndexError):
        return None, peak, 'no result line'


def sweep_language(worker, language, paths, jobs, timeout):
    from concurrent.futures import ThreadPoolExecutor
    def one(path):
        result, peak, problem = run_measured(worker, ['file', language, path], timeout)
        return path, result, peak, problem
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        rows = list(pool.map(one, paths))
    read, with_errors, ratios, problems = 0, 0, [], []
    total_mb, total_peak_mb, slowest = 0.0, 0.0, (0.0, '')
    for path, result, peak, problem in rows:
        if problem:
            problems.append((path, problem))
            continue
        if result.get('misplaced', 0):
            problems.append((path, '%d records outside their parents' % result['misplaced']))
        read += 1
        if result['errors'] > 0:
            with_errors += 1
        mb = os.path.getsize(path) / 1e6
        extra_mb = max(0, result['peak_kb'] - result['base_kb']) / 1024
        total_mb += mb
        total_peak_mb += extra_mb
        if mb >= 0.016:
            ratios.append(extra_mb / mb)
        if result['seconds'] > slowest[0]:
            slowest = (result['seconds'], path)
    return {
        'language': language, 'files': read, 'with_errors': with_errors,
        'error_share': (with_errors / read) if read else 0.0,
        'peak_per_mb_median': statistics.median(ratios) if ratios else None,
        'peak_per_mb_worst': max(ratios) if ratios else None,
        'peak_per_mb_whole': (total_peak_mb / total_mb) if total_mb else None,
        'mb': total_mb, 'slowest_s': slowest[0], 'slowest_file': slowest[1],
        'problems': problems,
    }


def fmt(v):
    return '-' if v is None else '%.1f' % v


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--worker', default=os.path.join(ROOT, 'build/bench/code_sweep/code_sweep'))
    ap.add_argument('--per-language', type=int, default=150)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--timeout', type=int, default=120)
    ap.add_argument('--json')
    ap.add_argument('choices', nargs='+', metavar='LANGUAGE=FOLDER[:GLOB]')
    a = ap.parse_args()
    results = []
    print('%-12s %6s %8s %9s %9s %9s %8s  %s' % ('language', 'files', 'errors', 'MB/MB med', 'worst', 'whole',
                                                'slowest', 'problems'))
    for choice in a.choices:
        language, _, folders = choice.partition('=')
        paths = files_of(folders, a.per_language)
        res = sweep_language(a.worker, language, paths, a.jobs, a.timeout)
        results.append(res)
        print('%-12s %6d %7.0f%% %9s %9s %9s %7.2fs  %d' % (
            language, res['files'], 100 * res['error_share'], fmt(res['peak_per_mb_median']),
            fmt(res['peak_per_mb_worst']), fmt(res['peak_per_mb_whole']), res['slowest_s'], len(res['problems'])),
            flush=True)
        for path, problem in res['problems']:
            print('    %s: %s' % (path, problem), flush=True)
    if a.json:
        with open(a.json, 'w') as f:
            json.dump(results, f, indent=1)
    return 1 if any(r['problems'] for r in results) else 0


if __name__ == '__main__':
    sys.exit(main())
