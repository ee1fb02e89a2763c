/*
 * Decides whether a server's chain climbs to one of the given authorities. ChainMeetsCaFile checks
 * the host name first, then turns the Qt certificates into CryptoAPI contexts and goes from the
 * server's certificate to its signer, step by step, trying the roots before the intermediates. The
 * vectors there own the contexts while the climb uses bare pointers into them, so they must
 * outlive it.
 */
#include "platform/CaFileChain.h"

#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <QHostAddress>
#include <QMultiMap>
#include <memory>
#include <vector>

namespace {

// A chain longer than this is no chain a mail server shows.
constexpr int kLongestChain = 8;

struct ContextFree {
    void operator()(const CERT_CONTEXT* context) const { ::CertFreeCertificateContext(context); }
};
using Context = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

Context ContextOf(const QSslCertificate& certificate) {
    // The context keeps its own copy of the encoded bytes, so |der| may end with this call.
    const QByteArray der = certificate.toDer();
    return Context(::CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                  reinterpret_cast<const BYTE*>(der.constData()),
                                                  static_cast<DWORD>(der.size())));
}

std::vector<Context> ContextsOf(const QList<QSslCertificate>& certificates) {
    std::vector<Context> contexts;
    for (const QSslCertificate& certificate : certificates) {
        // A certificate the API cannot decode is dropped, so the result can be shorter than the
        // list given.
        if (Context context = ContextOf(certificate)) {
            contexts.push_back(std::move(context));
        }
    }
    return contexts;
}

bool WithinValidity(const CERT_CONTEXT* certificate) {
    // A null time stands for now; the call gives -1 before the period, 1 after it and 0 within it.
    return ::CertVerifyTimeValidity(nullptr, certificate->pCertInfo) == 0;
}

// |issuer| named |subject|'s issuer and made its signature.
bool Signed(const CERT_CONTEXT* subject, const CERT_CONTEXT* issuer) {
    // The cheap name comparison comes first; the signature is verified only when the names match.
    return ::CertCompareCertificateName(X509_ASN_ENCODING, &subject->pCertInfo->Issuer,
                                        &issuer->pCertInfo->Subject) &&
           ::CryptVerifyCertificateSignatureEx(
               0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
               const_cast<CERT_CONTEXT*>(subject), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
               const_cast<CERT_CONTEXT*>(issuer), 0, nullptr);
}

// An intermediate may sign only when its basic constraints make it an authority.
bool IsAuthority(const CERT_CONTEXT* certificate) {
    const CERT_EXTENSION* extension =
        ::CertFindExtension(szOID_BASIC_CONSTRAINTS2, certificate->pCertInfo->cExtension,
                            certificate->pCertInfo->rgExtension);
    // Basic constraints are required, not assumed: a certificate without them cannot serve as an
    // intermediate.
    if (extension == nullptr) {
        return false;
    }
    // The decoded structure holds no pointers, so a buffer of its own size is enough.
    CERT_BASIC_CONSTRAINTS2_INFO info{};
    DWORD size = sizeof(info);
    return ::CryptDecodeObjectEx(X509_ASN_ENCODING, szOID_BASIC_CONSTRAINTS2,
                                 extension->Value.pbData, extension->Value.cbData, 0, nullptr,
                                 &info, &size) &&
           info.fCA;
}

const CERT_CONTEXT* SignerAmong(const CERT_CONTEXT* subject, const std::vector<Context>& among) {
    for (const Context& candidate : among) {
        // The comparison is by pointer: a self-signed intermediate is not its own signer, while a
        // root the server also sent still matches its separate context among the roots.
        if (candidate.get() != subject && WithinValidity(candidate.get()) &&
            Signed(subject, candidate.get())) {
            return candidate.get();
        }
    }
    return nullptr;
}

// The name rules of RFC 6125 as browsers keep them: the address among the IP entries, a DNS
// name among the DNS entries (a "*." wildcard standing for one leftmost label), the common
// name only when there is no DNS entry.
bool Names(const QSslCertificate& certificate, const QString& hostName) {
    const QMultiMap<QSsl::AlternativeNameEntryType, QString> names =
        certificate.subjectAlternativeNames();
    const QHostAddress address(hostName);
    // An address is compared as an address, not as text, so two spellings of one IPv6 address
    // match. It never falls back to the DNS entries or the common name.
    if (!address.isNull()) {
        for (const QString& entry : names.values(QSsl::IpAddressEntry)) {
            if (QHostAddress(entry) == address) {
                return true;
            }
        }
        return false;
    }
    QStringList dnsNames = names.values(QSsl::DnsEntry);
    if (dnsNames.isEmpty()) {
        dnsNames = certificate.subjectInfo(QSslCertificate::CommonName);
    }
    const QString host = hostName.toLower();
    for (const QString& entry : dnsNames) {
        const QString name = entry.toLower();
        if (name == host) {
            return true;
        }
        const qsizetype dot = host.indexOf(u'.');
        // For host mail.example.org, dot is 4 and both sides are ".example.org" when the entry is
        // "*.example.org"; a.mail.example.org leaves ".mail.example.org" and fails. Asking for two
        // dots refuses an entry as wide as "*.org".
        if (name.startsWith(QStringLiteral("*.")) && dot > 0 && name.mid(1) == host.mid(dot) &&
            name.count(u'.') >= 2) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool ChainMeetsCaFile(const QList<QSslCertificate>& chain,
                      const QList<QSslCertificate>& authorities, const QString& hostName) {
    if (chain.isEmpty() || authorities.isEmpty() || !Names(chain.first(), hostName)) {
        return false;
    }
    const std::vector<Context> shown = ContextsOf(chain);
    const std::vector<Context> roots = ContextsOf(authorities);
    // One undecodable certificate refuses the whole shown chain, which also ensures that the front
    // is the server's own; undecodable authorities are merely left out.
    if (shown.size() != static_cast<std::size_t>(chain.size()) || roots.empty() ||
        !WithinValidity(shown.front().get())) {
        return false;
    }
    std::vector<Context> intermediates;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        if (IsAuthority(shown[i].get())) {
            // Duplicating adds a reference and returns the same pointer, so each vector releases
            // its own and SignerAmong can still recognise the subject.
            intermediates.push_back(Context(::CertDuplicateCertificateContext(shown[i].get())));
        }
    }
    const CERT_CONTEXT* current = shown.front().get();
    // The bound ends the climb when certificates sign each other in a circle. Eight rounds allow
    // seven intermediates between the server's certificate and the root.
    for (int depth = 0; depth < kLongestChain; ++depth) {
        if (SignerAmong(current, roots) != nullptr) {
            return true;
        }
        current = SignerAmong(current, intermediates);
        if (current == nullptr) {
            return false;
        }
    }
    return false;
}
