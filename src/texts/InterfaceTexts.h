#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The program's interface texts, keyed by their resource ids. The report and the mail use
// them as Latin-1 bytes; the window uses them as QString.
namespace texts {
enum Id : int {
    FooterGeneratedBy = 65152,
    CaptionStop = 65153,
    CaptionStart = 65154,
    CaptionSender = 65155,
    CaptionRecipient = 65156,
    CaptionPeriod = 65157,
    CaptionEmuleDir = 65158,
    CaptionMinutes = 65159,
    CaptionAboutSheet = 65160,
    CaptionOptionsSheet = 65161,
    CaptionIntroSheet = 65162,
    DefaultEmuleDir = 65168,
    Connected = 65169,
    Disconnected = 65170,
    Hello = 65171,
    YouAre = 65172,
    Server = 65173,
    DownloadSpeed = 65174,
    UploadSpeed = 65175,
    YouHave = 65176,
    ClientsWaiting = 65177,
    MailSubject = 65178,
    Done = 65179,
    DownloadingThese = 65180,
    DefaultSender = 65197,
    DefaultRecipient = 65198,
    DefaultPeriod = 65199,
    // Advice that follows the reason of a failed mail attempt (window and stderr alike).
    AdviceOtherSecurityMode = 65300,  // %1: the port
    AdviceChooseStartTls = 65301,
    AdviceLoginRefused = 65302,
    AdviceUntrustedCertificate = 65303,  // %1 subject, %2 issuer, %3 SHA-256 fingerprint
    AdvicePort25Blocked = 65304,
    AdviceDirectDeliveryRefused = 65305,
    // Alert mails and the "Avisos" sheet.
    AlertSubjectCompleted = 65500,
    AlertSubjectDisconnected = 65501,
    AlertSubjectReconnected = 65502,
    AlertSubjectSilent = 65503,
    AlertSubjectResponding = 65504,
    AlertCompleted = 65505,
    AlertDisconnected = 65506,
    AlertReconnected = 65507,
    AlertSilent = 65508,
    AlertResponding = 65509,
    AlertOnDate = 65510,
    AlertAtTime = 65511,
    CaptionAlertsSheet = 65512,
    CaptionAlertWhen = 65513,
    CaptionAlertCompleted = 65514,
    CaptionAlertDisconnected = 65515,
    CaptionAlertSilent = 65516,
    CaptionAlertDelay = 65517,
    // The "Servidor" sheet and its test mail.
    CaptionServerSheet = 65400,
    CaptionServer = 65401,
    CaptionPort = 65402,
    CaptionSecurity = 65403,
    CaptionUser = 65404,
    CaptionPassword = 65405,
    CaptionCaFile = 65406,
    CaptionFingerprint = 65407,
    CaptionSendTest = 65408,
    DirectDelivery = 65409,
    SecurityNone = 65410,
    StepConnecting = 65411,
    StepEncrypting = 65412,
    StepAuthenticating = 65413,
    StepSending = 65414,
    TestWaitsForCycleMail = 65415,
    TestEmuleUnreadable = 65416,  // heads a test mail's report when eMule cannot be read
    // The report's progress: state, speed, time left, completed downloads, totals.
    Speed = 65802,
    StateDownloading = 65804,
    StatePaused = 65805,
    StateStalled = 65806,
    CompletedSinceLastReport = 65809,
    Total = 65810,
    DownloadCount = 65811,  // %1: number of downloads; singular|plural
    HoursMinutes = 65812,   // %1 hours, %2 minutes
    Minutes = 65813,        // %1 minutes
    Days = 65815,           // %1 days; singular|plural
    Unknown = 65816,        // a figure that cannot be known
    UnderOneMinute = 65817,
    DefaultFromName = 65818,  // the display name of From when eMule has no nickname
    // Secrets, the outbox and the outcome of mail attempts.
    KeyringEntryMoved = 65900,  // %1 the old key, %2 the new one
    // The advice above as the window says it, naming its fields instead of config.ini keys.
    AdviceOtherSecurityModeWindow = 65901,  // %1: the port
    AdviceChooseStartTlsWindow = 65902,
    AdviceLoginRefusedWindow = 65903,
    AdviceUntrustedCertificateWindow = 65904,  // %1 subject, %2 issuer, %3 SHA-256 fingerprint
    AdvicePort25BlockedWindow = 65905,
    AdviceDirectDeliveryRefusedWindow = 65906,
    AdviceNobodyListens = 65907,
    AdviceNobodyListensWindow = 65908,
    // What a connection's failure was, in words (%1 host, %2 port).
    FailureRefused = 65910,
    FailureTimedOut = 65911,
    FailureClosed = 65912,
    FailureHostNotFound = 65913,  // %1 host only
    FailureUnreachable = 65914,
    FailureConnection = 65915,
    FailureTlsTimedOut = 65916,
    FailureTlsHandshake = 65917,
    FailureCertificate = 65918,
    // Checks before polling starts; %1 names the setting (field label or config.ini key).
    SettingInFile = 65600,               // %1 key, %2 config.ini
    CheckAddressEmpty = 65601,           // %1 setting
    CheckAddressInvalid = 65602,         // %1 setting, %2 why (AddressProblemText)
    CheckPeriodInvalid = 65603,          // %1 setting, %2 largest period
    CheckEmuleDirEmpty = 65604,          // %1 setting
    CheckEmuleDirMissing = 65605,        // %1 setting, %2 directory
    CheckEmuleDirNotEmule = 65606,       // %1 setting, %2 directory
    WarnOnlineSigMissing = 65607,        // %1 onlinesig.dat's path
    CheckPortInvalid = 65608,            // %1 setting
    CheckSecurityInvalid = 65609,        // %1 setting, %2 the choices
    CheckPasswordMissingWindow = 65610,  // %1 setting, %2 user, %3 server
    CheckPasswordMissingFile = 65611,    // %1 user, %2 server
    CheckServerInvalid = 65612,          // %1 setting, %2 the reason
    SecurityChoicesFile = 65614,
    SecurityChoicesWindow = 65615,
    CheckRefusedTitle = 65616,
    // The draft of the settings sheets.
    CaptionSave = 65621,
    CaptionDiscard = 65622,
    AskUnsavedTitle = 65623,
    AskUnsaved = 65624,
    SettingsSaved = 65625,
    // The tray icon and closing the window.
    TrayShow = 65630,
    TraySendNow = 65631,
    TrayQuit = 65632,
    TrayStillRunning = 65635,
    AskQuitWhilePolling = 65636,
    CaptionMinute = 65638,  // the singular of CaptionMinutes
    CaptionStartWithSession = 65639,
    PeriodRange = 65640,  // %1 the largest period, in minutes
    // The window's layout, status, guide and tray.
    VersionLine = 67800,            // %1 the program's version
    CaptionChooseEmuleDir = 67801,  // the eMule chooser's button and title
    CaptionChooseCaFile = 67802,    // the CA chooser's button and title
    CaFileFilter = 67803,           // the CA chooser's file filter (QFileDialog's form)
    CaptionCancelTest = 67804,
    CaptionTestLog = 67805,  // the test log's name for screen readers
    CaptionStatus = 67806,   // the status's name for screen readers
    StatusStopped = 67807,
    StatusPollingEvery = 67808,  // %1 the period with its unit, %2 the recipient
    StatusAlertsOnly = 67809,    // %1 the recipient
    StatusNextReport = 67810,    // %1 the time
    StatusLastSent = 67811,      // %1 the time, %2 the outcome
    StatusLastFailed = 67812,    // %1 the time, %2 the failure and its advice
    StatusWarningLine = 67813,   // %1 the warning
    StatusUnsaved = 67814,
    StatusUnsavedWhilePolling = 67815,
    StatusAppliesNextCycle = 67816,
    TrayHide = 67817,
    TrayMailFailed = 67818,     // %1 the failure and its advice
    TrayMailRecovered = 67819,  // %1 the outcome
    AdviceNoGreeting = 67835,   // the advice for a server silent where a greeting was due
    AdviceNoGreetingWindow = 67836,
    AdviceClearTextServer = 67837,  // for a handshake answered in clear text
    AdviceClearTextServerWindow = 67838,
    GuideTitle = 67820,
    GuideStepFailed = 67823,  // %1 the step, %2 what went wrong
    GuideStepOptions = 67824,
    GuideStepServerSet = 67825,
    GuideStepServerDirect = 67826,
    GuideStepTest = 67827,
    GuideStepStart = 67828,
    PasswordHintInKeyring = 67829,
    PasswordHintInFile = 67830,
    TestWentUnencrypted = 67831,
    TestCancelled = 67832,
    AboutTextBody = 67833,  // %1 the version, %2 the web address
    // Units and formats that follow the language (numbers follow the locale).
    UnitKbPerSecond = 66000,
    UnitMb = 66001,
    DateFormat = 66002,  // a QDateTime format
    // The language selector.
    CaptionLanguage = 66010,
    LanguageSpanish = 66011,
    LanguageEnglish = 66012,
    LanguageFrench = 66013,
    LanguageAuto = 66014,
    // --help, in pieces: the builds with and without a window differ by a few lines.
    HelpUsageWindow = 66100,    // %1 the program
    HelpUsageNoWindow = 66101,  // %1 the program
    HelpIntro = 66102,
    HelpWindowMode = 66103,
    HelpBody = 66104,
    // The command line's messages and the log of the modes without a window.
    CliOneMode = 66120,
    CliUnknownOption = 66121,  // %1 the option
    CliNeedsValue = 66122,     // %1 the option
    CliBadSmtpPort = 66123,
    CliNoWindow = 66124,
    CliNoDisplay = 66125,
    LogError = 66126,            // %1 the message
    LogWarning = 66127,          // %1 the message
    LogSettingsMissing = 66128,  // %1 the keys, %2 config.ini, %3 LogFileNotYet or nothing
    LogFileNotYet = 66129,
    LogEmuleDirNotFound = 66130,       // %1 the directory
    LogReportingDisconnected = 66131,  // %1 why eMule could not be read
    LogMailFailed = 66132,             // %1 the reason
    LogCannotWatchSignals = 66133,
    LogSignalStopping = 66134,  // %1 the signal's number
    LogMailBusy = 66135,
    LogPollingEvery = 66136,  // %1 minutes, %2 config.ini
    // --set-password and the password store.
    PasswordStoredInFile = 66140,     // %1 why not in the keyring, %2 config.ini
    PasswordNoLogin = 66141,          // %1 config.ini
    PasswordOldNotRemoved = 66142,    // %1 the keyring's key, %2 the reason
    PasswordStoredInKeyring = 66143,  // %1 the keyring's key
    PasswordPrompt = 66144,           // %1 user@server
    PasswordNoneGiven = 66145,
    PasswordNowhere = 66146,  // %1 why not in the keyring, %2 config.ini
    // The cycle's status and outcome lines.
    StatusReportMailing = 66150,
    StatusPreviousMailBusy = 66151,
    OutcomeTestMail = 66152,       // %1 the outcome
    OutcomeAlert = 66153,          // %1 the outcome
    EmuleDirNotFound = 66154,      // %1 the directory
    AddressKeyInFile = 66155,      // %1 what is wrong, %2 the key, %3 config.ini
    RetryLater = 66156,            // %1 minutes, %2 the word for them
    RetryingNow = 66157,           // %1 this try
    SettingsFolderFailed = 66158,  // %1 the folder, %2 the reason
    MailDispatchBusy = 66159,
    CannotRemoveFile = 66160,      // %1 the file, %2 the reason
    CannotWriteFile = 66161,       // %1 the file, %2 the reason
    RetryLaterAlert = 66162,       // %1 minutes, %2 the word for them
    LogStopGrace = 66163,          // %1 seconds
    LogMailsWaitInOutbox = 66164,  // %1 how many
    CannotMakeOutbox = 66165,      // %1 the folder, %2 the reason
    HistoryIgnored = 66166,        // %1 the file, %2 why
    HistoryNoneYet = 66167,
    // What a mail attempt met, in words.
    StepNameConnect = 66170,
    RecipientWithoutDomain = 66171,  // %1 the address
    NoDnsServerKnown = 66172,
    NoPasswordSource = 66173,  // %1 the login
    NoPasswordStored = 66174,  // %1 the login, %2 the server
    ConnectingFailed = 66175,  // %1 the host, %2 why
    StoppedBeforeSent = 66176,
    DnsNoAnswer = 66177,
    DnsMalformedAnswer = 66178,
    DnsQueryFailed = 66179,      // %1 the domain, %2 the server, %3 why
    DomainTakesNoMail = 66180,   // %1 the domain
    DomainDoesNotExist = 66181,  // %1 the domain
    DnsServerError = 66182,      // %1 the code, %2 the domain
    StepFailedAt = 66183,        // %1 the step, %2 the host, %3 why
    SentTo = 66184,              // %1 the host
    NoStartTlsOffered = 66185,   // %1 the host
    // Why a typed mail address cannot be used (the parser's reasons).
    AddressUnusable = 66200,           // %1 the text, %2 why
    SenderAddressUnusable = 66201,     // %1 the text, %2 why
    RecipientAddressUnusable = 66202,  // %1 the text, %2 why
    RecipientWithoutDomainName = 66203,
    HoldsControlCharacter = 66204,
    UnexpectedAfterAddress = 66205,  // %1 the character
    HoldsNoAddress = 66206,
    CommentNotClosed = 66207,
    QuoteNotClosed = 66208,
    AngleNotClosed = 66209,
    AddressMissing = 66210,
    UnexpectedCharacter = 66211,  // %1 the character
    NameWithoutAddress = 66212,   // %1 the name
    AddressWithoutAt = 66213,
    AddressNotAscii = 66214,    // %1 the address
    DomainNotHostName = 66215,  // %1 the domain
    NoDomainAfterAt = 66216,
    DomainEmptyLabel = 66217,
    DomainLiteralNotClosed = 66218,
    DomainLiteralBadCharacter = 66219,
    LocalPartInvalid = 66220,
    NothingBeforeAt = 66221,
    LocalPartEndsWithDot = 66222,
    MoreThanOneAddress = 66223,
    // A submission key of config.ini that is not understood.
    SettingValueRefused = 66230,  // %1 config.ini, %2 the key, %3 the value, %4 why
    ServerWithPort = 66231,
    ServerNotHostName = 66232,
    SecurityNotAMode = 66233,
    PortNotANumber = 66234,
    LoginWithoutEncryption = 66235,
    CaFileUnreadable = 66236,  // %1 the system's reason
    CaFileNoCertificate = 66237,
    FingerprintNotSha256 = 66238,
    HeloNotAName = 66239,
    CaFileMissing = 66240,
    // eMule's directory: the online signature and the temporary directories.
    OnlineSigNotWritten = 66250,  // %1 onlinesig.dat, %2 OnlineSigSwitchedOn/StillOff
    OnlineSigSwitchedOn = 66251,  // %1 the settings file
    OnlineSigStillOff = 66252,    // %1 the settings file
    OnlineSigCannotOpen = 66253,  // %1 onlinesig.dat
    OnlineSigCannotRead = 66254,  // %1 onlinesig.dat
    TempDirLeftOut = 66255,       // %1 the directory, %2 what is wrong with it
    DoesNotExist = 66256,         // a file or a directory
    DirUnreachable = 66257,       // %1 the system's reason
    DirIsNoDirectory = 66258,
    DirUnreadable = 66259,          // %1 the system's reason
    DirNotFound = 66260,            // %1 why
    NoWinePrefixMapsDrive = 66261,  // %1 eMule's directory, %2 the drive letter
    MailKeptInMemory = 66262,       // %1 why the outbox could not hold it
    FileIsReadOnly = 66263,
    FileUnreadableForRewrite = 66264,
    // A login that cannot be made (the mail's failure line).
    AuthNoMechanism = 66265,  // %1 the host, %2 the mechanisms it offers (or AuthNoneOffered)
    AuthNoneOffered = 66266,
    AuthNotEncrypted = 66267,  // %1 the host
    // The password kept in config.ini.
    PasswordFileNotPrivate = 66268,   // %1 config.ini
    PasswordNotStoredInFile = 66269,  // %1 why (the file named)
    // Why the keyring could not help; %1 the keyring's own words.
    KeyringNoEntry = 66300,
    KeyringUnreachable = 66301,  // %1 the keyring's (or the module loader's) words
    KeyringRefused = 66302,      // %1 the keyring's words
    KeyringSilent = 66303,       // %1 seconds waited
    // The outbox's log lines and what becomes of a mail.
    OutboxSendingNow = 67100,      // %1 how many
    OutboxFileUnreadable = 67101,  // %1 the file
    OutboxFull = 67102,            // %1 how many it holds at most, %2 the file dropped
    OutboxMailTooOld = 67103,      // %1 the file, %2 days
    OutboxBadRemoved = 67104,      // %1 the file, %2 days
    OutboxOutcome = 67105,         // %1 the mail's outcome
    MailDroppedForGood = 67106,
    ReportComposedAt = 67107,  // %1 the date, %2 the time
    MailTooLarge = 67108,      // %1 the host, %2 the mail's size, %3 the size it takes (bytes)
    AttemptTimedOut = 67109,   // %1 minutes, %2 the word for them
    // Logins with an OAuth 2 account: settings, tokens, sign-in, the window's group.
    LoginNotAKind = 67600,
    OAuthProviderUnknown = 67601,
    OAuthClientMissing = 67602,
    OAuthUserMissing = 67603,
    OAuthServerMissing = 67604,
    OAuthEndpointMissing = 67605,
    OAuthEndpointNotHttps = 67606,
    OAuthAccountUnusable = 67610,  // %1 the account, %2 why
    OAuthNoAccount = 67611,
    OAuthGrantRefused = 67612,  // %1 the token endpoint's host, %2 its error
    AdviceSignIn = 67613,
    AdviceSignInWindow = 67614,
    OAuthTokenUnreachable = 67615,  // %1 the token endpoint's host, %2 why
    OAuthTokenRefused = 67616,      // %1 the token endpoint's host, %2 its error
    OAuthRefreshNotStored = 67617,  // %1 why
    OAuthNoAnswer = 67618,          // %1 seconds
    OAuthBadAnswer = 67619,
    AdviceUseOAuth = 67620,
    AdviceUseOAuthWindow = 67621,
    AdviceTokenRefused = 67622,
    AdviceTokenRefusedWindow = 67623,
    AuthNoBearerMechanism = 67624,  // %1 the host, %2 what it offers
    SignInDeviceVisit = 67630,      // %1 the account, %2 the address, %3 the code, %4 minutes
    SignInWaiting = 67632,
    SignInBrowserVisit = 67633,  // %1 the account, %2 the port, %3 the address
    SignInDone = 67634,          // %1 the account, %2 where the connection is kept
    SignInDenied = 67635,
    SignInExpired = 67636,
    SignInFailed = 67637,      // %1 why
    SignInNeedsOAuth = 67638,  // %1 config.ini
    SignInTimedOut = 67639,    // %1 minutes
    SignInPageDone = 67640,
    SignInPageFailed = 67641,  // %1 why
    SignInNoRefreshToken = 67642,
    SignInKeptInKeyring = 67643,  // %1 the keyring entry
    SignInKeptInFile = 67644,     // %1 config.ini, %2 why not the keyring
    SignInCanceled = 67645,
    SignInNoListener = 67646,  // %1 why
    SignInStateMismatch = 67647,
    CaptionAuth = 67650,
    AuthPassword = 67651,
    AuthMicrosoft = 67652,
    AuthGoogle = 67653,
    AuthOther = 67654,
    CaptionClientId = 67655,
    ButtonSignIn = 67656,
    ButtonCancelSignIn = 67657,
    SignedInAs = 67658,  // %1 the account
    SignInInBrowser = 67659,
    CaptionClientSecret = 67661,
    HelpOAuth = 67670,
    HelpSignIn = 67671,
    HelpOnWindows = 68000,  // added to --help on Windows
    // One program per settings file.
    AnotherInstanceRuns = 67000,     // %1 config.ini, %2 the process holding it
    LogAnotherInstanceEnds = 67001,  // %1 AnotherInstanceRuns
    WindowBroughtForward = 67002,    // %1 config.ini
    WindowNotOpened = 67003,         // %1 AnotherInstanceRuns
    WindowDidNotAnswer = 67004,      // %1 config.ini
    InstanceLockUnusable = 67005,    // %1 the lock file, %2 why
    // The user's settings are the user's.
    StatusSettingsReread = 67010,  // %1 the keys that changed, %2 config.ini
    // Addresses (continued).
    LocalPartMixesQuoting = 67300,
    // An alert as the log and the status line tell it.
    LogAlertCompleted = 67301,     // %1 the download's name, %2 its size in bytes
    LogAlertDisconnected = 67302,  // %1 since when (HH:mm), %2 the server
    LogAlertReconnected = 67303,   // %1 the server
    LogAlertSilent = 67304,        // %1 since when (HH:mm)
    LogAlertResponding = 67305,
    // eMule's settings file, read and never created; the signature switched on in place.
    NoEmuleSettingsFile = 67306,     // %1 eMule's directory
    SettingsFileNotRegular = 67307,  // %1 the file
    SettingsFileTooLarge = 67308,    // %1 the file, %2 the bound in MB
    SettingsFileUnreadable = 67309,  // %1 the file, %2 the system's reason
    OnlineSigNotSwitchedOn = 67310,  // %1 the settings file, %2 why
    SettingsSavedMeanwhile = 67311,
    OnlineSigNoSettingsFile = 67312,  // %1 onlinesig.dat, %2 eMule's directory
    OnlineSigNotRegular = 67313,      // %1 onlinesig.dat
    // The report at a glance: the facts line, activity, the subject's summary.
    DoneOfSize = 67401,           // %1 done, %2 size (with their unit after)
    StateWaiting = 67402,         // no progress since the previous report
    NoCompleteSourceFor = 67403,  // %1: how long (AgoText)
    NoCompleteSourceSeen = 67404,
    Months = 67406,
    Years = 67408,
    Hours = 67409,               // %1 hours
    SignatureStale = 67410,      // %1 how long, %2 the time (HH:MM), %3 what it said then
    ConnectedTo = 67411,         // %1 server name
    MoreDownloads = 67413,       // %1 downloads not listed
    SubjectDownloading = 67414,  // %1 downloading, %2 downloads
    SubjectCompleted = 67416,    // %1 completed
    SubjectNoDownloads = 67417,
    TestMailSubject = 67419,
    TestMailFirstLine = 67420,
    Note = 67421,                // %1 a state, %2 a note beside it
    SubjectWithSummary = 67423,  // %1 the subject, %2 its summary
};
}  // namespace texts

// Whether a count takes the singular in the chosen language: 1 (and -1), and in French 0 too.
bool IsSingular(long long count);
// The text |id| of |count| things, with the count for %1. A counted text holds its singular
// and its plural apart by a "|" ("%1 descarga|%1 descargas"); one without a "|" is the same for
// every count. Every counted text of the program goes through here.
QString CountedText(long long count, int id);

// "minuto" for 1 (and -1), "minutos" for any other count (in the chosen language).
QString MinutesWord(long long count);

// The text in the chosen language as Latin-1 bytes (an ellipsis spelt "...", any other
// character Latin-1 lacks as "?"); throws std::out_of_range for an unknown id. A text the
// language has not translated yet is the table's own (Spanish).
const std::string& LoadText(int id);
// The text as written, for the window; throws like LoadText.
QString LoadQText(int id);

namespace texts {
// The languages shipped, the table's own ("es") first.
const QStringList& Languages();
// The language a choice stands for: a shipped language as such, "auto" the system locale's
// language when shipped, anything else (missing, unknown) the table's own.
QString ResolveLanguage(const QString& choice);
// Every text from now on in the language ResolveLanguage gives; returns it.
QString SetLanguage(const QString& choice);
QString CurrentLanguage();
// For the translation checks: every id of the table, and a language's own translation of one
// (empty when it has none).
std::vector<int> AllIds();
QString Translation(const QString& language, int id);
}  // namespace texts

// The project's web address (window link label and report footer) and its display form.
inline constexpr const char* kProjectUrl = "https://tolvane.example.org/";
inline constexpr const char* kProjectUrlDisplay = "tolvane.example.org";
