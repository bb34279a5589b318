"""Signing keys and server answers for the signed-update and download-policy tests."""
import base64
import time

from updates_support import send_document

KEY_PREFIX = "ecdsa-p256:"


class SigningKey:
    """A P-256 key as the publishing tool makes one; `value` is the text for "ukey"."""

    def __init__(self):
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import ec, utils
        self._hashes, self._ec, self._utils = hashes, ec, utils
        self.key = ec.generate_private_key(ec.SECP256R1())
        point = self.key.public_key().public_bytes(serialization.Encoding.X962,
                                                   serialization.PublicFormat.UncompressedPoint)
        self.value = KEY_PREFIX + base64.b64encode(point).decode()

    def sign(self, data):
        r, s = self._utils.decode_dss_signature(self.key.sign(data, self._ec.ECDSA(self._hashes.SHA256())))
        return r.to_bytes(32, "big") + s.to_bytes(32, "big")


def serve_signed(server, key, manifest=None, update=None, **answers):
    """Serves manifest.xml and update.xml with their signatures by `key`; answers
    given as manifest_sig=..., update_sig=..., manifest_body=..., update_body=...
    replace what is served for that path (the signatures stay those of the documents)."""
    routes = {}
    for name, document in (("manifest", manifest), ("update", update)):
        if document is None:
            continue
        routes[f"/kx/{name}.xml"] = answers.get(f"{name}_body", document)
        routes[f"/kx/{name}.xml.sig"] = answers.get(f"{name}_sig", key.sign(document) if key else 404)
    server.routes = routes
    server.requests = []


def trickle(body, seconds, pieces=200):
    """The body in many small pieces spread evenly over the given time."""
    def answer(handler, server):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        step = max(1, len(body) // pieces)
        started = time.time()
        for number, start in enumerate(range(0, len(body), step)):
            handler.wfile.write(body[start:start + step])
            handler.wfile.flush()
            if server.release.wait(max(0.0, started + seconds * (number + 1) / pieces - time.time())):
                return
    return answer


def stall_midway(body, seconds, noted, first=8192):
    """A small first piece, then nothing for the given time (noted["stalled"] = when), then
    the rest. The piece fits the socket buffers, so the client has it when it is noted."""
    def answer(handler, server):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body[:first])
        handler.wfile.flush()
        noted["stalled"] = time.time()
        if server.release.wait(seconds):
            return
        handler.wfile.write(body[first:])
        handler.wfile.flush()
    return answer


def redirect(location, status=302):
    def answer(handler, server):
        handler.send_response(status)
        handler.send_header("Location", location)
        handler.send_header("Content-Length", "0")
        handler.end_headers()
    return answer


def drip(first, interval=0.5):
    """Accepts, announces a long body and sends a byte of it every `interval` seconds."""
    def answer(handler, server):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(first) + 100000))
        handler.end_headers()
        for byte in first + b" " * 100000:
            handler.wfile.write(bytes([byte]))
            handler.wfile.flush()
            if server.release.wait(interval):
                return
    return answer


__all__ = ["SigningKey", "serve_signed", "trickle", "stall_midway", "redirect", "drip", "send_document"]
