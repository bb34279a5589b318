"""Helpers for the definition-update tests: a web server of the test's own, the
documents it serves, and a Kestrix of a module's own on its update panel."""
import contextlib
import http.server
import re
import ssl
import threading
import time

from conftest import Installation
from kestrix_screen import KestrixOnScreen, digests

KESTRIX_KEY = r"HKLM\Software\Kestrix"


class UpdateServer:
    """A web server on 127.0.0.1 whose answers the test sets per path. An answer is
    bytes (served whole as 200), an int (that status with no body) or a callable
    taking the request handler."""

    def __init__(self, tls_context=None):
        self.routes = {}
        self.requests = []
        self.connections = []   # (seconds since serve(), what became of a connection): what a failure saw
        self.served_at = time.time()
        self.release = threading.Event()   # ends stalled and slow answers
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                server.requests.append(self.path)
                server.note_connection("GET " + self.path)
                answer = server.routes.get(self.path, 404)
                try:
                    if callable(answer):
                        answer(self, server)
                    elif isinstance(answer, int):
                        self.send_response(answer)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                    else:
                        send_document(self, answer)
                except (ConnectionError, ssl.SSLError):
                    pass

            def log_message(self, *args):
                pass

        self.httpd = _ThreadingServer(("127.0.0.1", 0), Handler, tls_context, self.note_connection)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        scheme = "https" if tls_context is not None else "http"
        self.base = f"{scheme}://127.0.0.1:{self.httpd.server_address[1]}/kx/"

    def serve(self, **documents):
        """manifest=..., update=... for manifest.xml and update.xml."""
        self.routes = {f"/kx/{name}.xml": answer for name, answer in documents.items()}
        self.requests = []
        self.connections = []
        self.served_at = time.time()

    def note_connection(self, what):
        self.connections.append((round(time.time() - self.served_at, 1), what))

    def close(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class _ThreadingServer(http.server.ThreadingHTTPServer):
    """Takes TLS up in each connection's own thread. Wrapping the listening socket would
    shake hands inside accept(), in the one thread that accepts: a client that connects
    and waits (a pooled connection, a program ended mid-way) would hold back every
    connection after it, and the program would give up on a server that never saw it."""

    HANDSHAKE_SECONDS = 30

    def __init__(self, address, handler, tls_context, note):
        self.tls_context = tls_context
        self.note = note
        super().__init__(address, handler)

    def finish_request(self, request, client_address):
        self.note("connected")
        if self.tls_context is None:
            try:
                return super().finish_request(request, client_address)
            finally:
                self.note("closed")
        request.settimeout(self.HANDSHAKE_SECONDS)
        try:
            secure = self.tls_context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            self.note(f"no TLS: {error}")   # a client that refused the certificate, as tests expect
            return
        self.note("TLS up")
        secure.settimeout(None)
        try:
            super().finish_request(secure, client_address)
        finally:
            self.shutdown_request(secure)   # the plain socket was handed over to it
            self.note("closed")


def send_document(handler, body, length=None):
    handler.send_response(200)
    handler.send_header("Content-Type", "text/xml")
    handler.send_header("Content-Length", str(len(body) if length is None else length))
    handler.end_headers()
    handler.wfile.write(body)
    handler.wfile.flush()


def stall(handler, server):
    """Accepts the request and never answers."""
    server.release.wait(120)


def cut_short(body):
    def answer(handler, server):
        send_document(handler, body, length=len(body) + 500)
        handler.close_connection = True
    return answer


def slowly(body, seconds):
    """The whole body, in pieces spread over the given time."""
    def answer(handler, server):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        pieces = 30
        step = max(1, len(body) // pieces)
        for start in range(0, len(body), step):
            handler.wfile.write(body[start:start + step])
            handler.wfile.flush()
            if server.release.wait(seconds / pieces):
                return
    return answer


def entry(seed, risk="Worm.Test"):
    """A definition (name, md5, risk) made from a text, as a file's digests would be."""
    return (*digests(seed.encode()), risk)


def manifest(ver="2.6.3", stamp="1", element="update"):
    attrs = (f' ver="{ver}"' if ver is not None else "") + (f' stamp="{stamp}"' if stamp is not None else "")
    return f'<?xml version="1.0"?>\n<kestrix>\n  <news text="ignored"/>\n  <{element}{attrs}/>\n</kestrix>\n'.encode()


def update_document(entries):
    """entries: (name, md5, risk) or (name, md5, risk, custom) tuples."""
    lines = []
    for entry in entries:
        custom = f' custom="{entry[3]}"' if len(entry) > 3 else ""
        lines.append(f'  <{entry[0]} md5="{entry[1]}" risk="{entry[2]}"{custom}/>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<definitions>\n' + "\n".join(lines) + "\n</definitions>\n").encode()


@contextlib.contextmanager
def kestrix_on_update_panel(wine, folder, definitions):
    """A Kestrix of the module's own with these definitions, its update panel shown;
    ended, and its prefix's server stopped, when the module is done with it."""
    inst = Installation(wine, folder)
    inst.write_definitions(definitions)
    inst.start("-firsttime")   # shows the main window
    screen = KestrixOnScreen(inst)
    screen.show_update_panel()
    try:
        yield screen
    finally:
        if inst.process.poll() is None:
            inst.end_session()
        wine.stop()


@contextlib.contextmanager
def update_server(**tls):
    server = UpdateServer(**tls)
    try:
        yield server
    finally:
        server.close()


def definitions_well_formed(path):
    text = path.read_text(encoding="utf-8")
    return text.startswith("<?xml") and re.search(r"</definitions>\s*$", text) is not None


class CertificateAuthorities:
    """A certificate authority the test makes trusted in its Wine prefix, another it
    never trusts, and server certificates for 127.0.0.1 signed by them."""

    def __init__(self, folder):
        import datetime
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec
        from cryptography.x509.oid import NameOID
        self.folder = folder
        self._x509, self._hashes, self._serialization, self._ec, self._oid = x509, hashes, serialization, ec, NameOID
        self._now = datetime.datetime.now(datetime.timezone.utc)
        self._day = datetime.timedelta(days=1)
        self.trusted_ca = self._authority("Kestrix Test Root")
        self.untrusted_ca = self._authority("Kestrix Stranger Root")

    def _name(self, text):
        return self._x509.Name([self._x509.NameAttribute(self._oid.COMMON_NAME, text)])

    def _authority(self, common_name):
        key = self._ec.generate_private_key(self._ec.SECP256R1())
        cert = (self._x509.CertificateBuilder().subject_name(self._name(common_name)).issuer_name(self._name(common_name))
                .public_key(key.public_key()).serial_number(self._x509.random_serial_number())
                .not_valid_before(self._now - self._day).not_valid_after(self._now + 30 * self._day)
                .add_extension(self._x509.BasicConstraints(ca=True, path_length=None), critical=True)
                .add_extension(self._x509.KeyUsage(digital_signature=True, key_cert_sign=True, crl_sign=True,
                                                   content_commitment=False, key_encipherment=False,
                                                   data_encipherment=False, key_agreement=False,
                                                   encipher_only=False, decipher_only=False), critical=True))
        return key, self._signed(cert, key)

    def _signed(self, builder, key):
        """The certificate signed so that Wine can check it. Wine's crypt32 finds an ECDSA
        signature invalid (CERT_TRUST_IS_NOT_SIGNATURE_VALID, so WinINet fails with 12045)
        when its r or s is shorter than the curve's 32 bytes, as one signature in about
        128 is: such a signature is made again. Windows checks either."""
        from cryptography.hazmat.primitives.asymmetric.utils import decode_dss_signature
        while True:
            cert = builder.sign(key, self._hashes.SHA256())
            r, s = decode_dss_signature(cert.signature)
            if r >= 1 << 248 and s >= 1 << 248:
                return cert

    def server_context(self, name, authority, hosts=("127.0.0.1",), expired=False):
        """A TLS context serving a certificate for the given hosts."""
        import ipaddress
        import ssl
        ca_key, ca_cert = authority
        key = self._ec.generate_private_key(self._ec.SECP256R1())
        # Wine's check of the host name reads only the DNS names of the certificate,
        # so an address is listed as a DNS name too.
        names = [self._x509.DNSName(h) for h in hosts]
        names += [self._x509.IPAddress(ipaddress.ip_address(h)) for h in hosts if h[0].isdigit()]
        start, end = (self._now - 20 * self._day, self._now - 10 * self._day) if expired else \
                     (self._now - self._day, self._now + 30 * self._day)
        cert = (self._x509.CertificateBuilder().subject_name(self._name(hosts[0])).issuer_name(ca_cert.subject)
                .public_key(key.public_key()).serial_number(self._x509.random_serial_number())
                .not_valid_before(start).not_valid_after(end)
                .add_extension(self._x509.SubjectAlternativeName(names), critical=False)
                .add_extension(self._x509.ExtendedKeyUsage([self._x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False))
        cert = self._signed(cert, ca_key)
        pem = self.folder / f"{name}.pem"
        pem.write_bytes(key.private_bytes(self._serialization.Encoding.PEM, self._serialization.PrivateFormat.PKCS8,
                                          self._serialization.NoEncryption())
                        + cert.public_bytes(self._serialization.Encoding.PEM)
                        + ca_cert.public_bytes(self._serialization.Encoding.PEM))
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(pem)
        return context

    def trust_in(self, wine):
        """Puts the trusted authority into the prefix's machine root store, as the
        registry store holds it: a value "Blob" under the certificate's SHA-1, holding the
        serialized certificate (property 32, the encoded certificate)."""
        import hashlib
        import struct
        der = self.trusted_ca[1].public_bytes(self._serialization.Encoding.DER)
        blob = struct.pack("<III", 32, 1, len(der)) + der
        key = r"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates" + "\\" + hashlib.sha1(der).hexdigest().upper()
        wine.reg_add(key, "Blob", blob.hex(), kind="REG_BINARY")


def wait_until(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False
