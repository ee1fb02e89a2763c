"""aiosmtpd handler for the end-to-end rig: saves every accepted message with its envelope.

Run as: /usr/bin/python3 -m aiosmtpd -n -l ADDR:PORT -c smtp_saving_handler.SavingHandler DIR

For each message it writes DIR/NNNN.eml (the bytes as received, line ends included) and then
DIR/NNNN.json (envelope and session facts); the .json appears last, by rename, so a reader
that sees it also sees the complete .eml.

While a file named `refuse_rcpt` exists in DIR, every RCPT TO is answered with 550.
"""

import itertools
import json
import os


class SavingHandler:
    def __init__(self, directory):
        self.directory = directory
        os.makedirs(directory, exist_ok=True)
        self.counter = itertools.count(1)

    @classmethod
    def from_cli(cls, parser, *args):
        if len(args) != 1:
            parser.error("SavingHandler needs one argument: the directory for messages")
        return cls(args[0])

    def _write_atomically(self, name, data):
        path = os.path.join(self.directory, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.rename(path + ".tmp", path)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if os.path.exists(os.path.join(self.directory, "refuse_rcpt")):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        number = next(self.counter)
        content = envelope.original_content or envelope.content
        self._write_atomically("%04d.eml" % number, content)
        facts = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "helo": session.host_name,
            "peer": list(session.peer) if session.peer else None,
            "server": list(server.transport.get_extra_info("sockname") or []),
        }
        self._write_atomically("%04d.json" % number, json.dumps(facts).encode())
        return "250 2.0.0 Message accepted for delivery"
