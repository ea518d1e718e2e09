"""What a test expects, collected: every failed expectation of one run is
named, not only the first."""


class Failure(Exception):
    pass


class Checker:
    """Collects every failed expectation of a test, so that one run names
    them all."""

    def __init__(self):
        self.failures = []

    def expect(self, condition, what, seen=None):
        if not condition:
            self.failures.append(what + ("" if seen is None else " (seen: %r)" % (seen,)))
        return condition

    def equal(self, seen, wanted, what):
        return self.expect(seen == wanted, "%s: wanted %r" % (what, wanted), seen)

    def done(self):
        if self.failures:
            raise Failure("\n  ".join([""] + self.failures))
