"""Helpers for the definition-update tests: a web server of the test's own, reading
the program's message boxes, and the update panel's buttons."""
import contextlib
import hashlib
import http.server
import os
import re
import ssl
import subprocess
import threading
import time

from conftest import ARTIFACTS, MAIN_TITLE, Installation, has_text, winpath

KESTRIX_KEY = r"HKLM\Software\Kestrix"
PANEL_BUTTONS = {"Online": (328, 80), "Manual": (328, 152), "Custom...": (328, 224), "Backup": (328, 296)}


def click(wine, x, y):
    subprocess.run(["xdotool", "mousemove", str(int(x)), str(int(y)), "click", "1"], env=wine.env, check=True)


def keys(wine, *names):
    subprocess.run(["xdotool", "key", *names], env=wine.env, check=True)


def type_text(wine, text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], env=wine.env, check=True)


class UpdateServer:
    """A web server on 127.0.0.1 whose answers the test sets per path. An answer is
    bytes (served whole as 200), an int (that status with no body) or a callable
    taking the request handler."""

    def __init__(self, tls_context=None):
        self.routes = {}
        self.requests = []
        self.release = threading.Event()   # ends stalled and slow answers
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                server.requests.append(self.path)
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

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        if tls_context is not None:
            self.httpd.socket = tls_context.wrap_socket(self.httpd.socket, server_side=True)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        scheme = "https" if tls_context is not None else "http"
        self.base = f"{scheme}://127.0.0.1:{self.httpd.server_address[1]}/kx/"

    def serve(self, **documents):
        """manifest=..., update=... for manifest.xml and update.xml."""
        self.routes = {f"/kx/{name}.xml": answer for name, answer in documents.items()}
        self.requests = []

    def close(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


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
    return hashlib.sha1(seed.encode()).hexdigest().upper(), hashlib.md5(seed.encode()).hexdigest().upper(), risk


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


def box_text(wine, box, name):
    """The message of an alert box, read from the screen once it is painted and still:
    JUCE draws it, no window holds it as text."""
    _, x, y, width, height, _ = box
    region = (x + 80, y + 42, width - 88, height - 78)
    image = wine.wait_still(region, looks=has_text, what=f"the text of the box {name} to be painted")
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    wine.grab().save(ARTIFACTS / (name + ".png"))
    crop = ARTIFACTS / (name + "-text.png")
    image.resize((image.width * 3, image.height * 3)).convert("L").save(crop)
    out = subprocess.run(["tesseract", str(crop), "-", "--psm", "6"], capture_output=True, text=True).stdout
    return " ".join(out.split())


class KestrixOnScreen:
    """A running Kestrix with its update panel shown."""

    BOX_TITLES = ("Error", "Info", "Information", "Warning", "Success", "Sucess")

    def __init__(self, installation):
        self.installation = installation
        self.wine = installation.wine
        self.shots = 0
        # one name per test run, and per worker when tests run side by side
        worker = os.environ.get("PYTEST_XDIST_WORKER")
        self.shot_prefix = (worker + "-" if worker else "") + installation.folder.parent.name + "-"

    def content_region(self):
        _, x, y, width, height, _ = self.main_window()
        return (x + 128, y + height - 380 + 1, width - 128 - 8, 372)

    def show_update_panel(self):
        wine = self.wine
        wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window")
        wine.wait_foreground(MAIN_TITLE, or_none=True)
        # The first showing slides the scan panel in; the update panel then slides in
        # over it, and its buttons take clicks once it has come to rest.
        before = wine.wait_still(self.content_region(), what="the scan panel to come to rest")
        _, x, y, width, height, _ = self.main_window()
        top = y + height - 380 + 1
        click(wine, x + 64, top + 48 + 56 * 3 + 24)
        wine.wait_still(self.content_region(), unlike=before, what="the update panel to slide in and rest")

    def main_window(self):
        return next(w for w in self.wine.windows() if w[0] and w[5] == MAIN_TITLE)

    def press(self, button):
        self.wine.wait_foreground(MAIN_TITLE, or_none=True)   # no box or dialog of an earlier step left
        _, x, y, width, height, _ = self.main_window()
        top = y + height - 380 + 1
        bx, by = PANEL_BUTTONS[button]
        click(self.wine, x + 128 + bx + 52, top - 1 + by + 16)

    def window(self, title):
        return next((w for w in self.wine.windows() if w[0] and w[5] == title), None)

    def wait_for_box(self, titles=BOX_TITLES, timeout=60):
        try:
            box = self.wine.wait_for(lambda: next((w for w in self.wine.windows() if w[0] and w[5] in titles), None),
                                     timeout=timeout, what="a message box", seen=self.wine.visible_titles)
        except AssertionError:
            self.wine.screenshot(f"{self.shot_prefix}no-box-{self.shots}")   # what the user saw instead
            raise
        self.box_seen_at = time.time()   # before the box is read, which takes its time
        self.shots += 1
        return box, box_text(self.wine, box, f"{self.shot_prefix}box-{self.shots}")

    def answer(self, box, dx):
        """Clicks a button of a box, dx from its bottom centre, once the box has the keyboard."""
        _, x, y, width, height, title = box
        self.wine.wait_foreground(title, or_none=True)
        click(self.wine, x + width // 2 + dx, y + height - 30)
        self.wine.wait_for(lambda: self.window(title) is None, what=f'the "{title}" box to close',
                           seen=self.wine.visible_titles)

    def dismiss(self, box):
        self.answer(box, 0)

    def closing_box(self):
        """The title and text of the box a tool ends with, once it has been answered."""
        box, text = self.wait_for_box()
        self.dismiss(box)
        return box[5], text

    def add_virus_file(self, path):
        """"Custom...", "Yes" to its warning, the file chosen: the closing box."""
        self.press("Custom...")
        box, _ = self.wait_for_box(("Warning",))
        self.answer(box, -34)   # "Yes"
        choose_in_dialog(self, "Browse the virus file", winpath(path))
        return self.closing_box()

    def load_definitions(self, path):
        """"Manual" with the file chosen: the closing box."""
        self.press("Manual")
        choose_in_dialog(self, "Load custom definitions", winpath(path))
        return self.closing_box()

    def online_update(self, timeout=60):
        """Presses "Online" and returns the closing box's title and text, and the seconds
        from the press to the box."""
        started = time.time()
        self.press("Online")
        box, text = self.wait_for_box(("Error", "Info"), timeout=timeout)
        elapsed = self.box_seen_at - started
        self.dismiss(box)
        self.wine.wait_for(lambda: self.window("Updating...") is None, what="the progress window to close")
        return box[5], text, elapsed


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
                                                   encipher_only=False, decipher_only=False), critical=True)
                .sign(key, self._hashes.SHA256()))
        return key, cert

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
                .add_extension(self._x509.ExtendedKeyUsage([self._x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
                .sign(ca_key, self._hashes.SHA256()))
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


def choose_in_dialog(screen, title, path, overwrite=False):
    """Types the Windows path into the file dialog's name box and presses its "Open" or
    "Save" button (the box takes a full path as it stands); with overwrite, answers the
    dialog's question about an existing file.

    Every step waits for what it can see: the dialog has the keyboard before a key is
    typed, the name box shows the typed text before the button is pressed. Typing is
    tried again only when none of it arrived, so a path is never typed twice."""
    wine = screen.wine
    dialog = wine.wait_for(lambda: screen.window(title), what=f'the "{title}" dialog', seen=wine.visible_titles)
    _, x, y, width, height, _ = dialog
    name_box = (x + 100, y + height - 74, width - 200, 22)
    try:
        empty = wine.wait_still(name_box, what=f'the "{title}" dialog to be laid out')
        for attempt in range(3):
            # The click into the name box also gives the dialog the keyboard, should
            # nothing have it; keys are typed only once it has.
            click(wine, x + width // 2, y + height - 63)
            wine.wait_foreground(title)
            keys(wine, "ctrl+a", "BackSpace")
            type_text(wine, path)
            try:
                wine.wait_still(name_box, timeout=15, unlike=empty, what="the typed path to show in the name box")
                break
            except AssertionError:
                if attempt == 2:
                    raise
        click(wine, x + width - 55, y + height - 24)   # "Open" or "Save"
        if overwrite:
            box = wine.wait_for(lambda: screen.window("File already exists"),
                                what="the question about the existing file", seen=wine.visible_titles)
            wine.wait_foreground("File already exists", or_none=True)
            wine.wait_still((box[1], box[2], box[3], box[4]), looks=has_text, what="the question to be painted")
            click(wine, box[1] + box[3] // 2 - 52, box[2] + box[4] - 24)   # "Overwrite"
            wine.wait_for(lambda: screen.window("File already exists") is None, what="the question to close")
        wine.wait_for(lambda: screen.window(title) is None, what=f'the "{title}" dialog to close',
                      seen=wine.visible_titles)
    except AssertionError:
        wine.screenshot(screen.shot_prefix + "dialog-stuck")
        raise
