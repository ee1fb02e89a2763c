// The part.met reader on any bytes, through the same entry the program's file reading uses.

#include "FuzzSupport.h"
#include "emule/PartMetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPartMetFile reader;
    int errors = 0;
    int readings = 0;
    reader.OnError = [&](const std::string&) { ++errors; };
    reader.OnReaded = [&](const std::filesystem::path&) { ++readings; };
    const bool whole = reader.ReadMetBytes(fuzz::Bytes(data, size));
    fuzz::Check(whole == (errors == 0), "a complete reading reports no error");
    fuzz::Check(readings == 1, "every reading of bytes is reported once");
    const std::vector<std::string> hashes = reader.PartHashes();
    // Also for a file cut among its part hashes.
    fuzz::Check(hashes.size() == static_cast<std::size_t>(reader.PartCount()),
                "one hash per part counted");
    for (const std::string& hash : hashes) {
        fuzz::Check(hash.size() == 32, "a part hash is 16 bytes of hex", hash);
    }

    // Reading other bytes afterwards starts afresh: the same input gives the same values.
    TPartMetFile again;
    again.ReadMetBytes(fuzz::Bytes(data, size));
    reader.ReadMetBytes({});
    reader.ReadMetBytes(fuzz::Bytes(data, size));
    fuzz::Check(reader.FileSize() == again.FileSize() &&
                    reader.Transferred() == again.Transferred() &&
                    reader.DownloadName() == again.DownloadName() &&
                    reader.PartCount() == again.PartCount() && reader.Hash() == again.Hash(),
                "a reading does not depend on the one before");
    return 0;
}
