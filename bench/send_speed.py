#!/usr/bin/python3
"""Sending speed: `tolvane --once` mailing a ~20 MB message (10,000 downloads) to a fast local
SMTP sink, against curl sending the same message bytes to the same sink, in one run: in clear
text by direct delivery, and to a submission server over STARTTLS with AUTH (curl with
--ssl-reqd --user), each with its own sink.

  bench/send_speed.py PATH_TO_TOLVANE [--downloads 10000] [--runs 15]

Everything runs on loopback: bench/smtp_sink.py on a free port, dnsmasq on a free high
port answering the MX query for the recipient's domain with 127.0.0.1 (tolvane gets
--dns-server 127.0.0.1:PORT --smtp-port SINKPORT). The first tolvane run is a warm-up whose
message the sink saves; curl then sends exactly those bytes. The runs alternate between the
two clients; medians are compared. `tolvane --report` on the same directory is timed too, so
the sending share of `--once` can be told from composing the report.

Goal: the sending share of tolvane --once (--once minus --report: what mailing adds to
composing the report) <= 1.2 x curl sending the same bytes. Each round times --once, curl and
--report one after the other, so the share is taken from the rounds' own differences (their
median over the median of curl): the machine's speed drifts between rounds far more than within
one, and a difference of two medians taken apart carries both drifts. The whole --once against curl is
printed too. Exits non-zero when a run fails (not when the goal is missed; the verdict is
printed).

For checking this harness without the program: --stand-in swaks sends a generated message
of the same size with swaks instead of tolvane.
"""

import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
import emule_fixture  # noqa: E402
from netrig import dns_query_packet  # noqa: E402

PYTHON = "/usr/bin/python3"
DNSMASQ = "/usr/sbin/dnsmasq"
SENDER = "bench@sender.test"
RECIPIENT = "bench@bench.test"
GOAL_RATIO = 1.2
BENCH_USER = "bench"
BENCH_PASSWORD = "bench-password"


class BenchError(Exception):
    pass


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_dnsmasq(workdir):
    """dnsmasq on a free loopback port, naming localhost (which the system resolver knows) as bench.test's exchanger."""
    for _ in range(5):
        port = free_udp_port()
        argv = [DNSMASQ, "--no-daemon", "--conf-file=/dev/null", "--pid-file=", "--no-resolv",
                "--no-hosts", "--port=%d" % port, "--listen-address=127.0.0.1",
                "--bind-interfaces", "--local=/test/",
                "--mx-host=bench.test,localhost,10",
                "--log-facility=%s" % (workdir / "dnsmasq.log")]
        if os.geteuid() == 0:
            argv.append("--user=root")
        proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if mx_answers(port, proc):
            return proc, port
        stop(proc)
        err = proc.stderr.read().decode(errors="replace")
        if "in use" not in err:
            raise BenchError("dnsmasq failed: " + err)
    raise BenchError("no free port for dnsmasq")


def mx_answers(port, proc, timeout=5.0):
    """True once dnsmasq answers the MX query for bench.test with at least one record."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline and proc.poll() is None:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(0.2)
            s.sendto(dns_query_packet("bench.test", qtype=15), ("127.0.0.1", port))
            try:
                reply = s.recvfrom(4096)[0]
            except OSError:
                continue
            return len(reply) > 12 and int.from_bytes(reply[6:8], "big") >= 1
    return False


def start_sink(save_path, cert=None, key=None):
    argv = [PYTHON, str(HERE / "smtp_sink.py")]
    if save_path:
        argv += ["--save-first", str(save_path)]
    if cert:
        argv += ["--tls-cert", str(cert), "--tls-key", str(key)]
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, text=True)
    first = proc.stdout.readline().split()
    if len(first) != 2 or first[0] != "PORT":
        raise BenchError("smtp_sink.py did not report its port")
    return proc, int(first[1])


def make_certificate(workdir):
    """A self-signed certificate for localhost; the program trusts it through `ac`, curl
    through --cacert."""
    cert, key = workdir / "sink.pem", workdir / "sink.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", str(key), "-out", str(cert),
                    "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


class Case:
    def __init__(self, name, once_label, once_argv, curl_argv):
        self.name, self.once_label = name, once_label
        self.once_argv, self.curl_argv = once_argv, curl_argv
        self.once_times, self.curl_times = [], []


def stop(proc):
    if proc is not None and proc.poll() is None:
        proc.terminate()
        try:
            return proc.communicate(timeout=5)[0]
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return None


def timed(argv, label, timeout=600, keep_output=False):
    """Seconds |argv| took. Its output goes to /dev/null unless asked for: read through a pipe,
    14 MB of page cost --report several milliseconds that sending does not have."""
    began = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE if keep_output else subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=timeout)
    seconds = time.perf_counter() - began
    if done.returncode != 0:
        raise BenchError("%s failed (exit %d): %s" % (label, done.returncode,
                                                      done.stderr.decode(errors="replace")[-2000:]))
    return seconds, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tolvane", nargs="?")
    parser.add_argument("--downloads", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--stand-in", choices=["swaks"], help="check the harness without tolvane")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--clear-only", action="store_true", help="skip the STARTTLS case")
    args = parser.parse_args()
    if not args.stand_in and not (args.tolvane and os.access(args.tolvane, os.X_OK)):
        parser.error("give the path of the tolvane executable")
    for tool in (DNSMASQ, shutil.which("curl")):
        if not tool or not os.access(tool, os.X_OK):
            parser.error("missing tool: %s" % tool)

    workdir = Path(tempfile.mkdtemp(prefix="tolvane-bench-send-"))
    dns = None
    sinks = []
    try:
        began = time.perf_counter()
        downloads = emule_fixture.many_downloads(args.downloads)
        emule = emule_fixture.write_emule_dir(workdir / "emule", "Bench user", downloads)
        config = workdir / "config.ini"
        emule_fixture.write_config(config, SENDER, RECIPIENT, 1, emule.root)
        print("fixture: %d part.met files in %.1f s" % (len(downloads), time.perf_counter() - began))

        saved = workdir / "message.eml"
        dns, dns_port = start_dnsmasq(workdir)
        sink, sink_port = start_sink(saved)
        sinks.append(sink)

        if args.stand_in == "swaks":
            row = ('<tr bgcolor="#FFFFFF"><td><div align="center"><a href="ed2k://|file|%s|%d|%s|/">'
                   '%s</a><br></td><td><div align="center">1.00 Mo<br></td>'
                   '<td><div align="center">1.00 Mo<br></td><td><div align="center">1.00 %%<br></td></tr>')
            html_text = "\n".join(row % (d.name, d.size, d.hash_text, d.name) for d in downloads) + "\n"
            html_text = html_text.encode("latin-1", "xmlcharrefreplace").decode("latin-1")
            sys.path.insert(0, str(HERE.parent / "tests" / "e2e"))
            import mail_delivery_test
            (workdir / "stand-in.eml").write_bytes(
                mail_delivery_test.reference_message(SENDER, RECIPIENT, html_text))
            once_argv = ["swaks", "--silent", "2", "--server", "127.0.0.1:%d" % sink_port,
                         "--from", SENDER, "--to", RECIPIENT, "--data", "@%s" % (workdir / "stand-in.eml")]
            report_argv = ["cat", str(workdir / "stand-in.eml")]
            once_label = "swaks (stand-in)"
        else:
            once_argv = [args.tolvane, "--once", "--config", str(config),
                         "--dns-server", "127.0.0.1:%d" % dns_port, "--smtp-port", str(sink_port)]
            report_argv = [args.tolvane, "--report", "--emule-dir", str(emule.root),
                           "--config", str(config)]
            once_label = "tolvane --once"

        report_out = timed(report_argv, "report", keep_output=True)[1]
        print("report: %.2f MB of HTML" % (len(report_out) / 1e6))
        timed(once_argv, once_label + " (warm-up)")
        if not saved.exists():
            raise BenchError("the sink saved no message from the warm-up run")
        message_size = saved.stat().st_size
        print("message: %d bytes (%.2f MB) as received by the sink" % (message_size, message_size / 1e6))
        curl_argv = ["curl", "-sS", "smtp://127.0.0.1:%d/bench.test" % sink_port,
                     "--mail-from", SENDER, "--mail-rcpt", RECIPIENT, "-T", str(saved)]
        cases = [Case("clear text, direct", once_label, once_argv, curl_argv)]

        if not args.stand_in and not args.clear_only:
            cert, key = make_certificate(workdir)
            tls_sink, tls_port = start_sink(None, cert, key)
            sinks.append(tls_sink)
            tls_config = workdir / "config-tls.ini"
            emule_fixture.write_config(tls_config, SENDER, RECIPIENT, 1, emule.root)
            with open(tls_config, "a", encoding="utf-8") as f:
                f.write("serveur=localhost\nport=%d\nutilisateur=%s\nmotdepasse=%s\nac=%s\n"
                        % (tls_port, BENCH_USER, BENCH_PASSWORD, cert))
            os.chmod(tls_config, 0o600)
            tls_once = [args.tolvane, "--once", "--config", str(tls_config)]
            timed(tls_once, "tolvane --once over STARTTLS (warm-up)")
            tls_curl = ["curl", "-sS", "--ssl-reqd", "--cacert", str(cert),
                        "--user", "%s:%s" % (BENCH_USER, BENCH_PASSWORD),
                        "smtp://localhost:%d/bench.test" % tls_port,
                        "--mail-from", SENDER, "--mail-rcpt", RECIPIENT, "-T", str(saved)]
            cases.append(Case("STARTTLS + AUTH, submission", "tolvane --once", tls_once, tls_curl))

        report_times = []
        for _ in range(args.runs):
            for case in cases:
                case.once_times.append(timed(case.once_argv, case.once_label)[0])
                case.curl_times.append(timed(case.curl_argv, "curl")[0])
            report_times.append(timed(report_argv, "report")[0])

        for sink_proc in sinks:
            sink_stats = stop(sink_proc)
            expected = 1 + 2 * args.runs
            got = int(sink_stats.split()[1]) if sink_stats else -1
            if got != expected:
                raise BenchError("a sink got %d messages, expected %d" % (got, expected))
        sinks.clear()

        report_med = statistics.median(report_times)
        print()
        print("runs: %d each, medians (min):" % args.runs)
        print("  %-36s %8.3f s  (%.3f)" % ("report only (--report)", report_med, min(report_times)))
        for case in cases:
            once_med = statistics.median(case.once_times)
            curl_med = statistics.median(case.curl_times)
            ratio = once_med / curl_med
            sending = statistics.median(o - r for o, r in zip(case.once_times, report_times))
            share = sending / curl_med
            apart = (once_med - report_med) / curl_med
            print("%s:" % case.name)
            print("  %-36s %8.3f s  (%.3f)" % (case.once_label, once_med, min(case.once_times)))
            print("  %-36s %8.3f s  (%.3f)" % ("curl, same bytes", curl_med, min(case.curl_times)))
            print("  ratio %s / curl: %.2f" % (case.once_label, ratio))
            print("  sending share (median of each round's once - report, / curl): %.2f  "
                  "(goal <= %.1f: %s)" % (share, GOAL_RATIO, "met" if share <= GOAL_RATIO else "MISSED"))
            print("  the same from the medians taken apart: %.2f" % apart)
        return 0
    except (BenchError, subprocess.TimeoutExpired) as e:
        print("FAILED: %s" % e, file=sys.stderr)
        return 1
    finally:
        for sink_proc in sinks:
            stop(sink_proc)
        stop(dns)
        if args.keep:
            print("work directory kept: %s" % workdir)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
