"""Reading and measuring 44,100 Hz 16-bit stereo renders (numpy)."""
import numpy as np

RATE = 44100


def read_raw(path):
    data = np.fromfile(path, dtype="<i2").astype(np.float64)
    return data.reshape(-1, 2)


def loudness(frames, window=441):
    """RMS of the mono mix per window (10 ms by default)."""
    mono = frames.mean(axis=1)
    n = len(mono) // window
    return np.sqrt((mono[: n * window].reshape(n, window) ** 2).mean(axis=1))


def channel_loudness(frames, window=441):
    n = len(frames) // window
    blocks = frames[: n * window].reshape(n, window, 2)
    return np.sqrt((blocks ** 2).mean(axis=1))


def pitch(frames, start, length=4096):
    """The strongest frequency (Hz) of the mono mix over length frames from start."""
    mono = frames[start:start + length].mean(axis=1)
    if len(mono) < length:
        return 0.0
    spectrum = np.abs(np.fft.rfft(mono * np.hanning(length), 8 * length))
    peak = int(np.argmax(spectrum[1:])) + 1
    return peak * RATE / (8 * length)


def onsets(frames, threshold_ratio=4.0, window=220, floor=50.0):
    """Frame positions where the loudness jumps up sharply."""
    level = loudness(frames, window)
    found = []
    for i in range(1, len(level)):
        if level[i] > floor and level[i] > threshold_ratio * max(level[i - 1], 1.0):
            found.append(i * window)
    return found
