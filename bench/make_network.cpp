// A synthetic network for the network benchmark: rainfall_make_network STATIONS YEARS DIR [SEED]
// writes DIR/stations.csv (long CSV: station,year,month,value; months missing left out) and
// DIR/coords.csv (station,x,y in km).
//
// Stations stand at random in a square whose side grows with the root of their number (one
// station to about 150 km2, a dense national network). Each month's weather is a smooth random
// field: independent normal deviates at the nodes of a 40 km grid, spread by a Gaussian kernel
// of 60 km, so that the correlation of two stations' anomalies falls with their distance (about
// 0.8 at 20 km, 0.5 at 100 km, near 0 beyond 250 km). Each station adds a noise of its own, its
// own scale and a seasonal cycle, and values are lognormal. About 15% of the months are
// missing: 10% at random and some whole years (5%), and a fifth of the stations start up to 20
// years late. The same seed gives the same network.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

double normal(std::mt19937_64& g) {
    std::uniform_real_distribution<double> u(1e-12, 1.0);
    return std::sqrt(-2.0 * std::log(u(g))) * std::cos(6.283185307179586 * u(g));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s STATIONS YEARS DIR [SEED]\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int years = std::atoi(argv[2]);
    const std::filesystem::path dir = argv[3];
    const unsigned long seed = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1;
    if (n < 2 || years < 1 || years > 200) {
        std::fprintf(stderr, "%s: 2 or more stations and 1 to 200 years\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(dir);
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double side = std::sqrt(150.0 * n);
    const double spacing = 40.0, kernel = 60.0, reach = 3.0 * kernel;
    const int cells = static_cast<int>(side / spacing) + 1 + 2 * static_cast<int>(reach / spacing);
    const double origin = -spacing * static_cast<int>(reach / spacing);

    struct Station {
        double x, y, scale;
        int first;
        std::vector<std::pair<int, double>> weights;  // grid node, weight (normalised)
    };
    std::vector<Station> stations(static_cast<std::size_t>(n));
    std::ofstream coords(dir / "coords.csv");
    coords << "station,x,y\n";
    char name[32];
    for (int s = 0; s < n; ++s) {
        Station& st = stations[static_cast<std::size_t>(s)];
        st.x = u(g) * side;
        st.y = u(g) * side;
        st.scale = 0.6 + 0.8 * u(g);
        st.first = u(g) < 0.2 ? static_cast<int>(u(g) * 20) : 0;
        double sum = 0.0;
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                const double dx = origin + i * spacing - st.x, dy = origin + j * spacing - st.y;
                const double d2 = dx * dx + dy * dy;
                if (d2 > reach * reach) continue;
                const double w = std::exp(-d2 / (2 * kernel * kernel));
                st.weights.emplace_back(i * cells + j, w);
                sum += w * w;
            }
        }
        for (auto& [node, w] : st.weights) w /= std::sqrt(sum);
        std::snprintf(name, sizeof name, "S%05d", s + 1);
        coords << name << "," << st.x << "," << st.y << "\n";
    }
    std::ofstream csv(dir / "stations.csv");
    csv << "station,year,month,value\n";
    const int first_year = 2021 - years;
    // The weather of every month, one field at a time, and every station's value in it.
    std::vector<std::vector<std::int32_t>> values(static_cast<std::size_t>(n),
                                                  std::vector<std::int32_t>(years * 12, -1));
    std::vector<double> field(static_cast<std::size_t>(cells * cells));
    for (int k = 0; k < years * 12; ++k) {
        for (double& f : field) f = normal(g);
        const int m = k % 12 + 1;
        const double cycle = 70.0 + 35.0 * std::cos(6.283185307179586 * (m - 1) / 12.0);
        for (int s = 0; s < n; ++s) {
            Station& st = stations[static_cast<std::size_t>(s)];
            double signal = 0.0;
            for (const auto& [node, w] : st.weights)
                signal += w * field[static_cast<std::size_t>(node)];
            const double anomaly = 0.9 * signal + 0.44 * normal(g);
            values[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] =
                static_cast<std::int32_t>(
                    std::lround(st.scale * cycle * std::exp(0.5 * anomaly - 0.125)));
        }
    }
    for (int s = 0; s < n; ++s) {
        const Station& st = stations[static_cast<std::size_t>(s)];
        std::snprintf(name, sizeof name, "S%05d", s + 1);
        std::string text;
        for (int y = st.first; y < years; ++y) {
            const bool year_missing = u(g) < 0.05;
            for (int m = 1; m <= 12; ++m) {
                if (year_missing || u(g) < 0.10) continue;
                text += name;
                text += "," + std::to_string(first_year + y) + "," + std::to_string(m) + "," +
                        std::to_string(values[static_cast<std::size_t>(s)]
                                             [static_cast<std::size_t>(y * 12 + m - 1)]) +
                        "\n";
            }
        }
        csv << text;
    }
    return csv && coords ? 0 : 1;
}
