// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a drive through libcdio's and paranoia's own calls, one command a line on standard input
// and one answer a line on standard output, so that a test can change the drive between commands.
#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
struct CdioClose
{
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
// The drive only borrows the CdIo_t, which main owns and goes on using for later commands. The
// plain close would destroy that handle too.
struct DriveClose
{
    void operator()(cdrom_drive_t* drive) const { cdio_cddap_close_no_free_cdio(drive); }
};
struct ParanoiaClose
{
    void operator()(cdrom_paranoia_t* paranoia) const { cdio_paranoia_free(paranoia); }
};
using Cdio = std::unique_ptr<CdIo_t, CdioClose>;

// Paranoia's callback takes no user pointer, so the count passes from countErrors to readVerified
// through this variable.
thread_local int paranoiaErrors = 0;

// Paranoia calls this for ordinary progress as well; only failed reads and skipped sectors count
// as errors.
void countErrors(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP)
        ++paranoiaErrors;
}

// Drops libcdio's log messages so that none of them land between the answers.
void quiet(cdio_log_level_t, const char*) {}

// Track 0 stands for the disc itself. Missing CD-Text or a missing field gives an empty string,
// since a std::string must not be built from null.
std::string text(cdtext_t* cdtext, cdtext_field_t field, track_t track)
{
    const char* value = cdtext ? cdtext_get_const(cdtext, field, track) : nullptr;
    return value ? value : "";
}

bool writeFile(const std::string& path, const std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the test so that it also happens after a short write. Its own
    // result matters because buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && ok;
}

// Two tracks of 750 sectors, the second one data, give "toc first=1 count=2 0:audio 750:data
// leadout=1500". The session field is added only when the drive reports one.
std::string toc(CdIo_t* cdio)
{
    std::ostringstream out;
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return "toc none";
    out << "toc first=" << int(first) << " count=" << int(count);
    for (int t = first; t < first + count; ++t)
        out << " " << cdio_get_track_lsn(cdio, track_t(t)) << ":"
            << (cdio_get_track_format(cdio, track_t(t)) == TRACK_FORMAT_AUDIO ? "audio" : "data");
    out << " leadout=" << cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
    lsn_t session = 0;
    if (cdio_get_last_session(cdio, &session) == DRIVER_OP_SUCCESS)
        out << " session=" << session;
    return out.str();
}

// A track without a title still gets its field, as in "|2=", so the number of fields follows the
// track count.
std::string cdText(CdIo_t* cdio)
{
    cdtext_t* cdtext = cdio_get_cdtext(cdio);
    if (!cdtext)
        return "cdtext none";
    std::ostringstream out;
    out << "cdtext album=" << text(cdtext, CDTEXT_FIELD_TITLE, 0)
        << "|performer=" << text(cdtext, CDTEXT_FIELD_PERFORMER, 0);
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    for (int t = first; t < first + count; ++t)
        out << "|" << t << "=" << text(cdtext, CDTEXT_FIELD_TITLE, track_t(t));
    return out.str();
}

// Reads all sectors with one call, 25 of them into 58800 bytes. If the call fails, no file is
// written and the answer carries the return code and any sense data.
std::string readRaw(CdIo_t* cdio, lsn_t lsn, int count, const std::string& path)
{
    std::vector<char> bytes(size_t(count) * CDIO_CD_FRAMESIZE_RAW);
    const driver_return_code_t rc =
        cdio_read_audio_sectors(cdio, bytes.data(), lsn, uint32_t(count));
    if (rc != DRIVER_OP_SUCCESS) {
        cdio_mmc_request_sense_t* sense = nullptr;
        const int got = mmc_last_cmd_sense(cdio, &sense);
        std::ostringstream out;
        out << "read fail " << rc;
        // The additional sense code and its qualifier are bytes 12 and 13 of the sense data, so a
        // shorter reply does not hold them. Key 3 with code 0x11 and qualifier 0 prints as "
        // 03/11/00".
        if (got >= 14 && sense) {
            char code[16];
            std::snprintf(code, sizeof code, " %02x/%02x/%02x", sense->sense_key, sense->asc,
                          sense->ascq);
            out << code;
        }
        cdio_free(sense);
        return out.str();
    }
    return writeFile(path, bytes) ? "read ok" : "read cannot write";
}

// Reads the same range as readRaw, but through paranoia's checking. The paranoia object refers to
// the drive, so it is declared after it and thereby freed before it on each return.
std::string readVerified(CdIo_t* cdio, lsn_t lsn, int count, const std::string& path)
{
    std::unique_ptr<cdrom_drive_t, DriveClose> drive(
        cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr));
    if (!drive)
        return "paranoia no drive";
    if (cdio_cddap_open(drive.get()) != 0)
        return "paranoia cannot open";
    std::unique_ptr<cdrom_paranoia_t, ParanoiaClose> paranoia(cdio_paranoia_init(drive.get()));
    // NEVERSKIP is one of the bits in FULL, so the XOR clears it: paranoia may then give up on a
    // sector after the retries allowed below and report a skip.
    cdio_paranoia_modeset(paranoia.get(), PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    cdio_paranoia_seek(paranoia.get(), lsn, SEEK_SET);
    std::vector<char> bytes;
    paranoiaErrors = 0;
    for (int i = 0; i < count; ++i) {
        const int16_t* data = cdio_paranoia_read_limited(paranoia.get(), countErrors, 5);
        if (!data)
            return "paranoia read failed";
        const char* begin = reinterpret_cast<const char*>(data);
        // The returned sector lies in paranoia's own buffer, which the next read may overwrite, so
        // it is copied at once.
        bytes.insert(bytes.end(), begin, begin + CDIO_CD_FRAMESIZE_RAW);
    }
    std::ostringstream out;
    out << "paranoia ok errors=" << paranoiaErrors << " model=" << drive->drive_model;
    return writeFile(path, bytes) ? out.str() : "paranoia cannot write";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: cdprobe DEVICE (commands on standard input)\n";
        return 2;
    }
    cdio_log_set_handler(quiet);
    const std::string device = argv[1];
    // The handle lives across commands, so a test can change the disc and see what an already open
    // device reports.
    Cdio cdio;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        std::string answer;
        if (command == "open") {
            // The new handle is opened before reset destroys the old one. A failed open leaves
            // none, and commands that need the drive then answer "not open".
            cdio.reset(cdio_open(device.c_str(), DRIVER_DEVICE));
            answer = cdio ? "open ok" : "open fail";
        } else if (command == "default") {
            char* found = cdio_get_default_device(nullptr);
            answer = std::string("default ") + (found ? found : "none");
            cdio_free(found);
        } else if (command == "quit") {
            break;
        } else if (!cdio) {
            // The commands above work without a drive. Everything below may use the handle, and
            // before a successful open even an unknown command gets this answer.
            answer = "not open";
        } else if (command == "toc") {
            answer = toc(cdio.get());
        } else if (command == "cdtext") {
            answer = cdText(cdio.get());
        } else if (command == "read" || command == "paranoia") {
            lsn_t lsn = 0;
            int count = 0;
            // Extraction stops at white space, so the path cannot contain spaces: "read 750 25
            // out.bin" reads sectors 750 to 774.
            std::string path;
            in >> lsn >> count >> path;
            answer = command == "read" ? readRaw(cdio.get(), lsn, count, path)
                                       : readVerified(cdio.get(), lsn, count, path);
        } else if (command == "changed") {
            answer = "changed " + std::to_string(cdio_get_media_changed(cdio.get()));
        } else if (command == "tray") {
            answer = "tray " + std::to_string(mmc_get_tray_status(cdio.get()));
        } else if (command == "speed") {
            int speed = 0;
            in >> speed;
            answer = "speed " + std::to_string(cdio_set_speed(cdio.get(), speed));
        } else {
            answer = "unknown " + command;
        }
        // endl also flushes. Output to a pipe is buffered, and a test waiting for this answer
        // before its next command would otherwise wait forever.
        std::cout << answer << std::endl;
    }
    return 0;
}
