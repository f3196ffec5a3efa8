"""The one way the tests wait: for the state they check, never for a fixed time.

    screen = wait_until(lambda: "a.txt" in t.capture() and t.capture(), 30,
                        lambda: "a.txt on the screen:\n" + t.capture())

Only the standard library: the server launchers (tests/servers) and the benchmarks use
it too.
"""

import time


class WaitTimeout(AssertionError):
    """A wait ran out: the message says what was awaited and the last state seen."""


def wait_until(predicate, timeout=30.0, what="the condition", interval=0.05):
    """Calls predicate() until it returns a true value and returns that value.

    When `timeout` seconds have passed without one, raises WaitTimeout naming `what`: a
    text, or a function called then that returns one (to show the last state). The
    predicate may raise to end the wait early, when what it waits for can no longer come.
    The default time-out leaves room for a busy machine running tests in parallel."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout("waited %ss for %s" % (timeout, what() if callable(what) else what))
        time.sleep(interval)
