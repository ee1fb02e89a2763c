"""aiosmtpd handler for the tests: saves each message's raw bytes and its envelope."""
import itertools
import pathlib


class SaveHandler:
    def __init__(self, directory):
        self.directory = pathlib.Path(directory)
        self.count = itertools.count(1)

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(*args)

    async def handle_DATA(self, server, session, envelope):
        number = next(self.count)
        envelope_text = envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n"
        (self.directory / f"msg{number}.envelope").write_text(envelope_text)
        partial = self.directory / f"msg{number}.partial"
        partial.write_bytes(envelope.original_content)
        partial.rename(self.directory / f"msg{number}.eml")
        return "250 Message accepted for delivery"
