#!/usr/bin/env python3
"""`ewp4 serve` as a pipeline uses it: started on a free loopback port, sent
documents over HTTP, its answers checked against `ewp4 FORMAT` and the
outcomes the issue names.

  EWP4=build/linux/ewp4 SAMPLES=samples LONG=build/linux/samples/long.ewp \
    python3 host/service/tests/service_test.py
"""
import atexit
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from prometheus_client.parser import text_string_to_metric_families

EWP4 = os.environ["EWP4"]
SAMPLES = os.environ["SAMPLES"]
LONG = os.environ["LONG"]
WORK = tempfile.mkdtemp(prefix="ewp4-service-")
ENV = dict(os.environ, SOURCE_DATE_EPOCH="1700000000")
FORMATS = ["text", "html", "md", "docx", "odt", "raw"]


def read(path):
    with open(path, "rb") as f:
        return f.read()


DAMAGED = os.path.join(WORK, "cut.ewp")
with open(DAMAGED, "wb") as f:
    f.write(read(os.path.join(SAMPLES, "letter.ewp"))[:300])
DOCUMENTS = [os.path.join(SAMPLES, "letter.ewp"), os.path.join(SAMPLES, "table.ewp"), LONG,
             DAMAGED]


STARTED = []


@atexit.register
def _no_server_outlives_the_tests():
    for process in STARTED:
        if process.poll() is None:
            process.kill()


class Service:
    """One `ewp4 serve` process on a port of its own choosing."""

    def __init__(self, *args):
        self.log = os.path.join(WORK, "stderr-%d.log" % time.monotonic_ns())
        self.errors = open(self.log, "w+b")
        self.process = subprocess.Popen([EWP4, "serve", "--listen", "127.0.0.1:0", *args],
                                        stdout=subprocess.DEVNULL, stderr=self.errors, env=ENV)
        STARTED.append(self.process)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            match = re.search(rb"listening on http://127\.0\.0\.1:(\d+)", read(self.log))
            if match:
                self.port = int(match.group(1))
                return
            if self.process.poll() is not None:
                raise AssertionError("serve exited: " + read(self.log).decode())
            time.sleep(0.02)
        raise AssertionError("serve did not start")

    def request(self, method, path, body=None, headers=None, timeout=30):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=30)
        self.errors.close()
        return code


def cli(command, path):
    run = subprocess.run([EWP4, command, path], capture_output=True, env=ENV)
    return run.stdout, run.stderr.decode()


def raw_exchange(port, data, timeout=5):
    """Sends bytes as they are; the server's answer up to its closing."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        s.shutdown(socket.SHUT_WR)
        answer = b""
        while True:
            try:
                chunk = s.recv(65536)
            except (ConnectionResetError, socket.timeout):
                break
            if not chunk:
                break
            answer += chunk
        return answer


def multipart(name, document, boundary="ewp4boundary"):
    body = (b"--" + boundary.encode() + b"\r\nContent-Disposition: form-data; name=\"file\"; "
            b"filename=\"" + name.encode() + b"\"\r\nContent-Type: application/octet-stream\r\n\r\n"
            + document + b"\r\n--" + boundary.encode() + b"--\r\n")
    return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}


class Conversions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = Service("--threads", "4")

    @classmethod
    def tearDownClass(cls):
        assert cls.service.stop() == 0

    def test_every_format_equals_the_converter_for_every_sample(self):
        for path in DOCUMENTS:
            name = os.path.basename(path)
            for form in FORMATS:
                with self.subTest(document=name, format=form):
                    expected, warning = cli(form, path)
                    response, body = self.service.request(
                        "POST", "/convert/%s?name=%s" % (form, name), read(path))
                    self.assertEqual(response.status, 200)
                    self.assertEqual(body, expected)
                    stem = os.path.splitext(name)[0]
                    self.assertIn('filename="%s.' % stem,
                                  response.getheader("Content-Disposition"))
                    if path == DAMAGED:
                        # The converter's warning, word for word.
                        self.assertEqual("ewp4: %s: %s\n" % (path, response.getheader(
                            "X-Ewp4-Damage")), warning)
                        self.assertEqual(response.getheader("X-Ewp4-Damage-Offset"), "300")
                    else:
                        self.assertIsNone(response.getheader("X-Ewp4-Damage"))

    def test_a_streamed_damaged_output_carries_the_damage_in_trailers(self):
        cut = os.path.join(WORK, "long-cut.ewp")
        with open(cut, "wb") as f:
            f.write(read(LONG)[:5000000])
        expected, warning = cli("text", cut)
        document = read(cut)
        answer = raw_exchange(self.service.port,
                              b"POST /convert/text HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                              b"Content-Length: %d\r\n\r\n" % len(document) + document, timeout=30)
        head, _, rest = answer.partition(b"\r\n\r\n")
        self.assertIn(b"Transfer-Encoding: chunked", head)  # past the window: streamed
        self.assertIn(b"Trailer: X-Ewp4-Damage", head)
        body = b""
        while True:
            size_line, _, rest = rest.partition(b"\r\n")
            size = int(size_line, 16)
            if size == 0:
                break
            body += rest[:size]
            rest = rest[size + 2:]
        self.assertEqual(body, expected)
        trailers = dict(line.split(": ", 1) for line in rest.decode().split("\r\n") if line)
        self.assertEqual("ewp4: %s: %s\n" % (cut, trailers["X-Ewp4-Damage"]), warning)
        self.assertEqual(trailers["X-Ewp4-Damage-Offset"], "5000000")

    def test_mime_types_and_a_form_upload(self):
        body, headers = multipart("letter.ewp", read(os.path.join(SAMPLES, "letter.ewp")))
        for form, mime in [("text", "text/plain"), ("html", "text/html"),
                           ("docx", "application/vnd.openxmlformats-officedocument"),
                           ("odt", "application/vnd.oasis.opendocument.text")]:
            with self.subTest(format=form):
                response, data = self.service.request("POST", "/convert/" + form, body, headers)
                self.assertEqual(response.status, 200)
                self.assertTrue(response.getheader("Content-Type").startswith(mime))
                self.assertEqual(data, cli(form, os.path.join(SAMPLES, "letter.ewp"))[0])

    def test_query_options_as_the_converter_takes_them(self):
        letter = os.path.join(SAMPLES, "letter.ewp")
        run = subprocess.run([EWP4, "text", "--paragraphs", "3-5", "--fields", "placeholder",
                              letter], capture_output=True, env=ENV)
        response, body = self.service.request(
            "POST", "/convert/text?paragraphs=3-5&fields=placeholder", read(letter))
        self.assertEqual((response.status, body), (200, run.stdout))

    def test_info_is_the_converters_json(self):
        for path in [os.path.join(SAMPLES, "letter.ewp"), DAMAGED]:
            expected = json.loads(subprocess.run([EWP4, "info", "--json", path],
                                                 capture_output=True).stdout)
            response, body = self.service.request("POST", "/info?name=" + os.path.basename(path),
                                                  read(path))
            got = json.loads(body)
            self.assertEqual(response.status, 200)
            self.assertEqual(got.pop("file"), os.path.basename(path))
            expected.pop("file")
            self.assertEqual(got, expected)

    def test_outcomes_as_status_codes(self):
        letter = read(os.path.join(SAMPLES, "letter.ewp"))
        cut_form, form_headers = multipart("letter.ewp", letter)
        cases = [
            ("not a document", "POST", "/convert/text", b"plain words\n", {}, 422),
            ("empty body", "POST", "/convert/html", b"", {}, 422),
            ("range past the end", "POST", "/convert/text?paragraphs=900-", letter, {}, 422),
            ("bad range", "POST", "/convert/text?paragraphs=5-2", letter, {}, 400),
            ("range ending at 0", "POST", "/convert/text?paragraphs=1-0", letter, {}, 400),
            ("empty range", "POST", "/convert/text?paragraphs=", letter, {}, 400),
            ("huge range", "POST", "/convert/text?paragraphs=99999999999", letter, {}, 400),
            ("bad fields", "POST", "/convert/text?fields=%00", letter, {}, 400),
            ("unknown option", "POST", "/convert/text?output=/etc/passwd", letter, {}, 400),
            ("form cut short", "POST", "/convert/text", cut_form[:len(cut_form) // 2],
             form_headers, 400),
            ("form without file", "POST", "/convert/text",
             b"--b\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--b--\r\n",
             {"Content-Type": "multipart/form-data; boundary=b"}, 400),
            ("form without boundary", "POST", "/convert/text", letter,
             {"Content-Type": "multipart/form-data"}, 400),
            ("no such format", "POST", "/convert/pdf", letter, {}, 404),
            ("no such path", "GET", "/../../etc/passwd", None, {}, 404),
            ("wrong method", "GET", "/convert/text", None, {}, 405),
        ]
        for what, method, path, body, headers, status in cases:
            with self.subTest(what):
                response, data = self.service.request(method, path, body, headers)
                self.assertEqual(response.status, status, data)
                self.assertIn("error", json.loads(data))
                self.assertTrue(response.getheader("X-Request-Id"))
        response, _ = self.service.request("GET", "/convert/text")
        self.assertEqual(response.getheader("Allow"), "POST")

    def test_health_checks_keep_their_connection(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=10)
        for _ in range(3):
            connection.request("GET", "/health")
            response = connection.getresponse()
            self.assertEqual((response.status, json.loads(response.read())),
                             (200, {"status": "ready"}))
            self.assertNotEqual(response.getheader("Connection"), "close")
        connection.close()

    def test_request_ids_echoed_or_made(self):
        response, _ = self.service.request("GET", "/health", headers={"X-Request-Id": "job-42.a"})
        self.assertEqual(response.getheader("X-Request-Id"), "job-42.a")
        made = set()
        for given in [None, "has spaces", "x" * 200]:
            response, _ = self.service.request(
                "GET", "/health", headers={} if given is None else {"X-Request-Id": given})
            made.add(response.getheader("X-Request-Id"))
            self.assertNotEqual(response.getheader("X-Request-Id"), given)
        self.assertEqual(len(made), 3)

    def test_a_gigabyte_claimed_is_refused_unread(self):
        start = time.monotonic()
        answer = raw_exchange(self.service.port,
                              b"POST /convert/text HTTP/1.1\r\nHost: x\r\n"
                              b"Content-Length: 1073741824\r\n\r\nonly this much", timeout=1)
        self.assertLess(time.monotonic() - start, 1)
        self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer[:100])

    def test_a_chunked_body_past_the_limit(self):
        small = Service("--max-body", "1K")
        try:
            chunk = b"x" * 4096
            answer = raw_exchange(small.port,
                                  b"POST /convert/text HTTP/1.1\r\nHost: x\r\n"
                                  b"Transfer-Encoding: chunked\r\n\r\n1000\r\n" + chunk +
                                  b"\r\n0\r\n\r\n")
            self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer[:100])
            response, _ = small.request("POST", "/convert/text", b"x" * 1025)
            self.assertEqual(response.status, 413)
        finally:
            self.assertEqual(small.stop(), 0)

    def test_idle_connections_do_not_block_a_request(self):
        idle = []
        try:
            for _ in range(500):
                idle.append(socket.create_connection(("127.0.0.1", self.service.port)))
            time.sleep(0.2)
            start = time.monotonic()
            response, body = self.service.request(
                "POST", "/convert/text", read(os.path.join(SAMPLES, "letter.ewp")), timeout=5)
            took = time.monotonic() - start
            self.assertEqual(response.status, 200)
            self.assertLess(took, 1)
        finally:
            for s in idle:
                s.close()

    def test_metrics_parse_and_count(self):
        fresh = Service()
        try:
            letter = read(os.path.join(SAMPLES, "letter.ewp"))
            for _ in range(3):
                fresh.request("POST", "/convert/text", letter)
            fresh.request("POST", "/convert/html", read(DAMAGED))
            fresh.request("POST", "/convert/md", b"not one")
            fresh.request("GET", "/nowhere")
            response, body = fresh.request("GET", "/metrics")
            self.assertEqual(response.status, 200)
            samples = {}
            for family in text_string_to_metric_families(body.decode()):
                for s in family.samples:
                    samples[(s.name, tuple(sorted(s.labels.items())))] = s.value
            def value(name, **labels):
                return samples[(name, tuple(sorted(labels.items())))]
            self.assertEqual(value("ewp4_requests_total", endpoint="/convert/text",
                                   status="200"), 3)
            self.assertEqual(value("ewp4_requests_total", endpoint="/convert/html",
                                   status="200"), 1)
            self.assertEqual(value("ewp4_requests_total", endpoint="/convert/md",
                                   status="422"), 1)
            self.assertEqual(value("ewp4_requests_total", endpoint="other", status="404"), 1)
            self.assertEqual(value("ewp4_received_bytes_total"), 3 * len(letter) + 300 + 7)
            self.assertEqual(value("ewp4_documents_damaged_total"), 1)
            self.assertEqual(value("ewp4_documents_refused_total"), 1)
            self.assertEqual(value("ewp4_request_duration_seconds_count"), 6)
            self.assertEqual(value("ewp4_conversions_in_flight"), 0)
        finally:
            self.assertEqual(fresh.stop(), 0)


class Limits(unittest.TestCase):
    def test_busy_gives_503_and_a_late_conversion_504(self):
        service = Service("--threads", "1", "--queue", "1", "--timeout", "2")
        try:
            # A client that reads nothing keeps the one thread writing into
            # its full window; the next request waits in the queue.
            holder = http.client.HTTPConnection("127.0.0.1", service.port, timeout=30)
            holder.request("POST", "/convert/text", read(LONG))
            held = holder.getresponse()
            self.assertEqual(held.status, 200)
            late = {}
            waiter = threading.Thread(target=lambda: late.update(
                zip(("response", "body"), service.request("POST", "/convert/text",
                                                          read(LONG)))))
            waiter.start()
            time.sleep(0.3)
            response, body = service.request("POST", "/convert/text",
                                             read(os.path.join(SAMPLES, "letter.ewp")))
            self.assertEqual(response.status, 503, body)
            self.assertEqual(response.getheader("Retry-After"), "1")
            waiter.join()
            self.assertEqual(late["response"].status, 504)
            holder.close()
        finally:
            self.assertEqual(service.stop(), 0)

    def test_sigterm_delivers_the_conversion_in_flight_then_exits_0(self):
        service = Service("--log", os.path.join(WORK, "drain.log"))
        connection = http.client.HTTPConnection("127.0.0.1", service.port, timeout=30)
        connection.request("POST", "/convert/text?name=long.ewp", read(LONG))
        response = connection.getresponse()
        self.assertEqual(response.status, 200)  # streaming: the conversion is under way
        service.process.send_signal(signal.SIGTERM)
        time.sleep(0.3)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", service.port), timeout=1)
        self.assertEqual(response.read(), cli("text", LONG)[0])
        self.assertEqual(service.process.wait(timeout=30), 0)
        self.assertIn(b"stopped", read(os.path.join(WORK, "drain.log")))

    def test_sighup_reopens_the_log_and_every_request_has_a_line(self):
        log = os.path.join(WORK, "access.log")
        service = Service("--log", log)
        try:
            service.request("POST", "/convert/text", read(os.path.join(SAMPLES, "letter.ewp")),
                            {"X-Request-Id": "before-rotation"})
            os.rename(log, log + ".1")
            service.process.send_signal(signal.SIGHUP)
            deadline = time.monotonic() + 5
            while not os.path.exists(log) and time.monotonic() < deadline:
                time.sleep(0.02)
            service.request("GET", "/health", headers={"X-Request-Id": "after-rotation"})
        finally:
            self.assertEqual(service.stop(), 0)
        rotated, current = read(log + ".1").decode(), read(log).decode()
        self.assertRegex(rotated, r"POST /convert/text 200 in=451 out=\d+ [\d.]+ms "
                                  r"id=before-rotation")
        self.assertIn("GET /health 200", current)
        self.assertIn("id=after-rotation", current)
        self.assertNotIn("after-rotation", rotated)


class WhoMayCall(unittest.TestCase):
    def test_a_non_loopback_address_needs_a_token(self):
        run = subprocess.run([EWP4, "serve", "--listen", "0.0.0.0:0"], capture_output=True,
                             timeout=10)
        self.assertEqual(run.returncode, 2)
        self.assertIn(b"--token-file", run.stderr)

    def test_requests_without_the_token_get_401(self):
        token = os.path.join(WORK, "token")
        with open(token, "w") as f:
            f.write("s3cret-token\n")
        service = Service("--token-file", token)
        try:
            letter = read(os.path.join(SAMPLES, "letter.ewp"))
            for given in [None, "Bearer wrong", "Bearer s3cret-toke", "Bearer s3cret-token2",
                          "Basic s3cret-token", "s3cret-token"]:
                with self.subTest(authorization=given):
                    headers = {} if given is None else {"Authorization": given}
                    response, _ = service.request("POST", "/convert/text", letter, headers)
                    self.assertEqual(response.status, 401)
                    self.assertEqual(response.getheader("WWW-Authenticate"), "Bearer")
            response, _ = service.request("GET", "/metrics")
            self.assertEqual(response.status, 401)
            response, _ = service.request("GET", "/health")  # a load balancer's check
            self.assertEqual(response.status, 200)
            response, body = service.request("POST", "/convert/text", letter,
                                             {"Authorization": "Bearer s3cret-token"})
            self.assertEqual((response.status, body),
                             (200, cli("text", os.path.join(SAMPLES, "letter.ewp"))[0]))
        finally:
            self.assertEqual(service.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
