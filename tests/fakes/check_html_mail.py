"""Parses a received message with the standard email package and reports what it found.

Usage: check_html_mail.py MESSAGE HTML_OUT. Prints a JSON object; writes the decoded
text/html payload to HTML_OUT.
"""
import email
import json
import sys
from email import policy


def tree(part):
    if part.is_multipart():
        return [part.get_content_type(), [tree(p) for p in part.iter_parts()]]
    return part.get_content_type()


def main():
    raw = open(sys.argv[1], "rb").read()
    message = email.message_from_bytes(raw, policy=policy.default)
    header_block = raw.split(b"\r\n\r\n", 1)[0]
    result = {
        "tree": tree(message),
        "subject": str(message["subject"]),
        "has_date": message["date"] is not None,
        "message_id": str(message["message-id"] or ""),
        "headers_ascii": all(b < 0x80 for b in header_block),
        "defects": sum(len(part.defects) for part in message.walk()),
        "max_encoded_line": 0,
        "leaves": [],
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
    print(json.dumps(result))


main()
