/*
 * Encodes a vector of mono float samples as an OGG Vorbis file, using libvorbis at variable
 * bitrate. writePages copies finished Ogg pages from the stream state to the file. writeOgg sets
 * up the encoder, writes the three header packets, then feeds samples in chunks until the
 * end-of-stream packet appears, and clears the encoder state afterwards. It returns false when the
 * file cannot be opened or the encoder rejects the rate or quality; otherwise it returns the file
 * stream's final state.
 */
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// With flush true, every buffered packet is forced out, even into a part-filled page; with false,
// only full pages are written.
void writePages(ogg_stream_state& os, std::ofstream& f, bool flush) {
    ogg_page page;
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
        f.write(reinterpret_cast<const char*>(page.header), page.header_len);
        f.write(reinterpret_cast<const char*>(page.body), page.body_len);
    }
}

}  // namespace

bool writeOgg(const std::vector<float>& samples, int rate, float quality, const std::filesystem::path& path) {
    std::error_code ec;
    // The error code is ignored: if the folder cannot be made, the ofstream below fails to open
    // and the function returns false.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;

    vorbis_info vi;
    vorbis_info_init(&vi);
    // One channel; quality is on libvorbis's VBR scale, which runs from -0.1 to 1. Only vi exists
    // yet, so only vi is cleared on failure.
    if (vorbis_encode_init_vbr(&vi, 1, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x51A7B0);

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing here ends the headers on their own page, so the audio starts on a new page.
    writePages(os, f, true);

    constexpr std::size_t kChunk = 1024;
    std::size_t done = 0;
    bool eos = false;
    while (!eos) {
        // For 2500 samples the chunks are 1024, 1024 and 452, then 0; the zero-length wrote call
        // tells the encoder that the input has ended, so it emits its remaining packets and marks
        // the last one e_o_s.
        const std::size_t n = std::min(kChunk, samples.size() - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // Only buffer[0] is filled because the encoder was set up for one channel.
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(samples.begin() + static_cast<std::ptrdiff_t>(done),
                      samples.begin() + static_cast<std::ptrdiff_t>(done + n), buffer[0]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                writePages(os, f, false);
                if (packet.e_o_s) eos = true;
            }
        }
        // After the end-of-input pass the loop stops even if no packet carried e_o_s.
        if (n == 0) eos = true;
    }
    writePages(os, f, true);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // False if any page write failed.
    return static_cast<bool>(f);
}
