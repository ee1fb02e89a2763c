#!/usr/bin/env python3
"""Fails when a string literal with words reaches a user-visible sink (a caption, a message box,
the log, a command-line error, a status or outcome line, a reason a lower layer gives for a
refused setting or an unreadable eMule directory) outside the texts table, in src/app, src/emule
and the mail layer's setting parsers.

Usage: no_literals_test.py SOURCE_DIR. A literal that is no word for a reader (a product name,
a design-time caption replaced before anyone sees it) goes in ALLOWED with the reason."""
import re
import sys
from pathlib import Path

SINKS = re.compile(
    r"\b(setText|setPlaceholderText|SetPlaceholderText|setToolTip|SetToolTip|setWindowTitle|"
    r"SetCaption|addAction|addItems?|setTabText|setItemText|QMessageBox::\w+|LogLine|PrintError|"
    r"CommandLineError|ShowError|ShowStatus|Status|Warn|showMessage|NotifyAlways|MailOutcome|"
    r"OnRetry|runtime_error|fputs|fprintf|printf|OnlineSignatureError|SettingsError|AddressError|"
    r"Refuse|Warnings\.push_back)\s*[({]|\.text\s*\+?=|\boutcome\s*=")
# The folders and files whose every message reaches the user. The rest of src/mail words its
# failures in MailDispatch; its --verbose protocol trace stays English on purpose.
SCANNED = ["src/app", "src/emule", "src/mail/message/MailAddress.cpp", "src/mail/SubmissionSettings.cpp"]
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
WORDS = re.compile(r"[A-Za-zÀ-ÿ]{2,}")

ALLOWED = {
    # The product's name: the same in every language.
    "Tolvane", "tolvane", "%s: %s\\n", "%s %s\\n", "tolvane: %s\\n", " tolvane: ",
    # A time format, no word.
    "HH:mm",
    # Protocol names in the security choice, the same in every language.
    "STARTTLS", "TLS",
    # config.ini's keys, named in the refusal: the same in every language.
    "serveur", "port", "securite", "utilisateur", "ac", "empreinte", "helo",
    "auth", "oauth", "oauth_client", "oauth_secret", "oauth_autorisation", "oauth_jeton",
    "oauth_appareil", "oauth_portee", "oauth_renouvellement",
    # Caught inside the part.met reader, which then reports the file as unreadable.
    "unknown tag type",
}


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"^\s*#.*$", "", text, flags=re.M)
    return re.sub(r'//[^\n"]*(?:"[^"\n]*"[^\n"]*)*$', "", text, flags=re.M)


def findings(root):
    found = []
    paths = []
    for scanned in SCANNED:
        where = root / scanned
        paths += [where] if where.is_file() else sorted(where.rglob("*.cpp"))
    for path in paths:
        text = strip_comments(path.read_text(encoding="utf-8"))
        for statement in re.split(r"[;{}]", text):
            if not SINKS.search(statement):
                continue
            for literal in LITERAL.findall(statement):
                if WORDS.search(literal) and literal not in ALLOWED:
                    line = text[: text.find(statement)].count("\n") + 1
                    found.append("%s:%d: \"%s\"" % (path.relative_to(root), line, literal))
    return found


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    found = findings(root)
    for entry in found:
        print(entry)
    if found:
        print("%d user-visible literal(s) outside src/texts: add them to the texts table "
              "(and scripts/update-translations)" % len(found))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
