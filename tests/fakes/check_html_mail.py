"""Parses a received message with the standard email package and reports what it found.

Usage: check_html_mail.py MESSAGE HTML_OUT [PLAIN_OUT]. Prints a JSON object; writes the
decoded text/html payload to HTML_OUT and the decoded text/plain payload to PLAIN_OUT.
The HTML part is also parsed by html5lib in strict mode: "html_error" holds the first parse
error ("" when there is none; null when html5lib is not installed).
"""
import email
import email.header
import email.utils
import json
import re
import sys
from email import policy


def tree(part):
    if part.is_multipart():
        return [part.get_content_type(), [tree(p) for p in part.iter_parts()]]
    return part.get_content_type()


def addresses(raw, name):
    """[[display name, address], ...] of an address header, decoded as RFC 2047 says.

    The names are decoded with email.header, which drops the blanks between adjacent encoded
    words (RFC 2047 section 6.2); the newer header registry keeps them, so a long name folded
    into several words would read with stray spaces.
    """
    values = email.message_from_bytes(raw, policy=policy.compat32).get_all(name)
    if not values:
        return None
    unfolded = [re.sub(r"\r?\n", "", str(value)) for value in values]
    return [[str(email.header.make_header(email.header.decode_header(display))), address]
            for display, address in email.utils.getaddresses(unfolded)]


def strict_html_error(payload, charset):
    try:
        import html5lib
    except ImportError:
        return None
    parser = html5lib.HTMLParser(strict=True)
    try:
        parser.parse(payload.decode(charset))
    except html5lib.html5parser.ParseError as error:
        position = parser.errors[-1][0] if parser.errors else "?"
        return "%s at %s" % (error, position)
    return ""


def main():
    raw = open(sys.argv[1], "rb").read()
    message = email.message_from_bytes(raw, policy=policy.default)
    header_block = raw.split(b"\r\n\r\n", 1)[0]
    date = message["date"]
    result = {
        "tree": tree(message),
        "subject": str(message["subject"]),
        "has_date": date is not None,
        "date": str(date or ""),
        "date_timestamp": date.datetime.timestamp() if date is not None and date.datetime else None,
        "from": addresses(raw, "from"),
        "to": addresses(raw, "to"),
        "sender": addresses(raw, "sender"),
        "message_id": str(message["message-id"] or ""),
        "headers_ascii": all(b < 0x80 for b in header_block),
        "defects": sum(len(part.defects) for part in message.walk()),
        "max_encoded_line": 0,
        "leaves": [],
        "html_error": None,
    }
    for part in message.walk():
        if part.is_multipart():
            continue
        encoded = part.get_payload(decode=False)
        lines = encoded.splitlines()
        result["max_encoded_line"] = max([result["max_encoded_line"]] + [len(l) for l in lines])
        decoded = part.get_payload(decode=True)
        result["leaves"].append({
            "type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "cte": part.get("content-transfer-encoding", ""),
            "size": len(decoded),
        })
        if part.get_content_type() == "text/html":
            open(sys.argv[2], "wb").write(decoded)
            result["html_error"] = strict_html_error(decoded, part.get_content_charset())
        if part.get_content_type() == "text/plain" and len(sys.argv) > 3:
            open(sys.argv[3], "wb").write(decoded)
    print(json.dumps(result))


main()
