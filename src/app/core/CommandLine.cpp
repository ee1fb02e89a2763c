#include "app/core/CommandLine.h"

#include "platform/TextCodec.h"

namespace {

struct ModeFlag {
    const char* flag;
    RunMode mode;
};
constexpr ModeFlag kModes[] = {
    {"--headless", RunMode::Headless},
    {"--once", RunMode::Once},
    {"--report", RunMode::Report},
    {"--help", RunMode::Help},
    {"-h", RunMode::Help},
    {"--version", RunMode::Version},
    {"--set-password", RunMode::SetPassword},
};

std::optional<RunMode> ModeOf(const QString& argument) {
    for (const ModeFlag& mode : kModes) {
        if (argument == QLatin1String(mode.flag)) {
            return mode.mode;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ParsePort(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::variant<Options, CommandLineError> ParseCommandLine(const QStringList& arguments) {
    Options options;
    bool modeSeen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (const auto mode = ModeOf(argument)) {
            if (modeSeen && options.mode != *mode) {
                return CommandLineError{
                    "choose one of --headless, --once, --report, --set-password"};
            }
            options.mode = *mode;
            modeSeen = true;
            continue;
        }
        if (argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (argument == "--tray") {
            options.tray = true;
            continue;
        }
        const bool takesValue = argument == "--config" || argument == "--emule-dir" ||
                                argument == "--dns-server" || argument == "--smtp-port";
        if (!takesValue) {
            return CommandLineError{"unknown option '" + argument + "' (see --help)"};
        }
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            return CommandLineError{argument + " needs a value"};
        }
        const QString value = arguments[++i];
        if (argument == "--config") {
            options.config = NativePath(value);
        } else if (argument == "--emule-dir") {
            options.emuleDir = value;
        } else if (argument == "--dns-server") {
            options.dnsServer = value;
        } else if (const auto port = ParsePort(value)) {
            options.smtpPort = port;
        } else {
            return CommandLineError{"--smtp-port needs a port number from 1 to 65535"};
        }
    }
    return options;
}

namespace {

// The lines that differ between the build with a window and the one without.
QString HelpHead(const QString& program, bool withWindow) {
    QString head = "Usage: " + program + (withWindow ? " [MODE]" : " MODE") + " [OPTIONS]\n" +
                   "Mails an HTML status report of eMule (or aMule) every N minutes.\n\nModes:\n";
    if (withWindow) {
        head += "  (none)              show the window (needs a display)\n";
        head += "  (none) with --tray  the window starts hidden in the notification area\n";
    }
    return head;
}

}  // namespace

QString HelpText(const QString& program, bool withWindow) {
    QString text = HelpHead(program, withWindow);
    text += QStringLiteral(
        "  --headless          poll and mail on the configured period without a window;\n"
        "                      log on stderr; SIGINT/SIGTERM stop it (settings saved,\n"
        "                      unsent mail kept in the outbox and sent at the next start)\n"
        "  --once              run one cycle now, wait for the mail's outcome; exit 0 when\n"
        "                      the mail was accepted, 1 when the cycle or the mail failed\n"
        "  --report            print the HTML report on stdout and write nothing\n"
        "  --set-password      read the submission server's password (no echo at a\n"
        "                      terminal, else the first line of stdin) and store it in the\n"
        "                      desktop keyring, or in config.ini made readable by you only\n"
        "                      when no keyring is reachable; says which it did\n"
        "  --help, --version\n"
        "\n"
        "Options:\n"
        "  --config PATH       settings file (default: config.ini beside the program when\n"
        "                      such a file exists there, else\n"
        "                      $XDG_CONFIG_HOME/tolvane/config.ini, ~/.config/tolvane/...)\n"
        "  --emule-dir DIR     eMule's directory (the one holding onlinesig.dat)\n"
        "  --dns-server ADDR[:PORT]  ask this DNS server instead of /etc/resolv.conf's\n"
        "  --smtp-port N       direct delivery: connect to this port instead of 25\n"
        "  --verbose           print the DNS exchange and the SMTP dialogue on stderr\n"
        "                      (the login shown as ***)\n"
        "\n"
        "Settings (config.ini, section [config]; also on the options sheet):\n"
        "  expediteur=ADDRESS  the sender        destinataire=ADDRESS  the recipient\n"
        "  periode=N           minutes between two reports\n"
        "  emule=DIR           eMule's directory\n"
        "\n"
        "Sending through a provider (config.ini, section [config]; all optional):\n"
        "  serveur=HOST        submission server; empty: deliver to the recipient's exchangers\n"
        "  securite=MODE       starttls (default), tls (TLS from the first byte) or aucune\n"
        "  port=N              default 587 for starttls, 465 for tls, 25 for aucune\n"
        "  utilisateur=NAME    login; its password as motdepasse=, in a config.ini only its\n"
        "                      owner can read (chmod 600)\n"
        "  ac=FILE             PEM file of CA certificates trusted instead of the system's\n"
        "  empreinte=SHA256    the server certificate's fingerprint: accepted whatever its issuer\n"
        "  helo=NAME           the name given in EHLO/HELO when the machine's own is wrong\n"
        "A mail that every server refuses for now (4xx) goes again after 5 and 15 minutes\n"
        "(not with --once).\n"
        "\n"
        "config.ini [config] keys for alerts (also on the sheet \"Avisos\"), mailed while "
        "polling:\n"
        "  avis=termine,deconnecte,arrete   a download completed; eMule lost its connection\n"
        "                      (and got it back); eMule stopped or froze (and came back)\n"
        "  avis_delai=N        minutes a disconnection or silence must last (default 5)\n"
        "  actif=1             set while polling started by Iniciar runs: resumed at start\n"
        "--headless and --once check these settings first and name a wrong key.\n"
        "\n"
        "Exit status: 0 success, 1 failure, 2 bad command line.\n");
    return text;
}
