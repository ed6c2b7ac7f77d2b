// Writes the tool's two sounds as 16-bit mono PCM WAVE files: a two-note
// chime for a successful update and a beeping alarm for a failed one. The
// content is computed, so every build embeds the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

void Tone(std::vector<int16_t>& out, double hz, double seconds, double level, double decay) {
    const int n = int(seconds * kRate);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Short ramps at both ends keep the tone from clicking.
        const double ramp = std::fmin(1.0, std::fmin(t / 0.005, (seconds - t) / 0.005));
        const double env = ramp * std::exp(-decay * t);
        const double v = level * env * (std::sin(2 * kPi * hz * t) + 0.3 * std::sin(4 * kPi * hz * t)) / 1.3;
        out.push_back(int16_t(std::lround(v * 32767.0)));
    }
}

void Silence(std::vector<int16_t>& out, double seconds) {
    out.insert(out.end(), size_t(seconds * kRate), 0);
}

void Put32(std::FILE* f, uint32_t v) {
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void Put16(std::FILE* f, uint16_t v) {
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

bool Write(const std::string& path, const std::vector<int16_t>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    Put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    Put32(f, 16);
    Put16(f, 1); // PCM
    Put16(f, 1); // mono
    Put32(f, kRate);
    Put32(f, kRate * 2);
    Put16(f, 2);
    Put16(f, 16);
    std::fwrite("data", 1, 4, f);
    Put32(f, dataBytes);
    for (int16_t s : samples)
        Put16(f, uint16_t(s));
    return std::fclose(f) == 0;
}
} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkwav RING.wav ALARM.wav\n");
        return 2;
    }
    std::vector<int16_t> ring;
    Tone(ring, 1046.5, 0.35, 0.6, 4.0); // C6
    Tone(ring, 1318.5, 0.60, 0.6, 3.0); // E6
    std::vector<int16_t> alarm;
    for (int i = 0; i < 3; ++i) {
        Tone(alarm, 880.0, 0.15, 0.6, 0.0);
        Silence(alarm, 0.08);
    }
    if (!Write(argv[1], ring) || !Write(argv[2], alarm)) {
        std::fprintf(stderr, "mkwav: cannot write the sound files\n");
        return 1;
    }
    return 0;
}
