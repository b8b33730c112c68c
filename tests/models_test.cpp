// Model parts per kind, their faces and meshes, and the model column upgrade
// of the case tables on real SQLite files.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <glm/geometric.hpp>

#include "model/case_records.hpp"
#include "model/models.hpp"
#include "support/scene_builders.hpp"

namespace models_test {

using case_::CaseRecord;
using models::ModelPart;

// Starts from the shared box builder with its default place and changes only the kind and the
// casters flag. The flag is on unless a test turns it off, which is how the tests show which kinds
// obey it. The kind need not be a known one: PlainKinds passes 9.
CaseRecord model_case(case_::CaseModel model, float w, float d, float h, bool casters = true) {
    CaseRecord c = test_scene::box(w, d, h);
    c.model = model;
    c.casters = casters;
    return c;
}

// Full sizes, not half extents, in the case's own frame: the origin is the middle of its footprint
// at floor level, so a part standing on the floor has its centre at half its height.
struct ExpectedPart {
    glm::vec3 centre;
    glm::vec3 size;
};

// Parts are matched by index, so the order in which model_parts lists them is part of what is
// tested. The size check comes first because the loop indexes both lists; when it fails it leaves
// only this helper, and the calling test goes on.
void expect_parts(const std::vector<ModelPart>& parts, const std::vector<ExpectedPart>& expected, const char* what) {
    ASSERT_EQ(parts.size(), expected.size()) << what;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(parts[i].centre[a], expected[i].centre[a], 1e-5f) << what << " part " << i << " centre " << a;
            EXPECT_NEAR(parts[i].size[a], expected[i].size[a], 1e-5f) << what << " part " << i << " size " << a;
        }
        // Compared exactly, as the parts stand along the axes with no turn at all. The
        // quaternion's first argument is w, so this is the identity.
        EXPECT_EQ(parts[i].rotation, glm::quat(1, 0, 0, 0)) << what << " part " << i;
    }
}

// Four caster blocks of a case w x d with thickness t, block depth e and
// caster space m, s_x outer, s_y inner.
std::vector<ExpectedPart> casters(float w, float d, float t, float e, float m) {
    // The blocks end flush with the sides of the case. For a 1 x 1 case with t = 0.05, e = 0.1 and
    // m = 0.14, the first one is centred at (-0.475, -0.45, 0.07), and its outer faces lie at -0.5
    // on both axes. They fill the space from the floor up to m.
    std::vector<ExpectedPart> parts;
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f})
            parts.push_back({{sx * (w / 2 - t / 2), sy * (d / 2 - e / 2), m / 2}, {t, e, m}});
    }
    return parts;
}

// Appends b after a and keeps both orders. Since expect_parts goes by index, the casters have to
// be the right-hand operand: the models list their caster blocks last.
std::vector<ExpectedPart> operator+(std::vector<ExpectedPart> a, const std::vector<ExpectedPart>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A flightcase and an unknown kind have an empty part list, while a truss is one part as large as
// the case, raised by half its height (0.4 / 2 = 0.2) to stand on the floor.
TEST(ModelParts, PlainKinds) {
    EXPECT_TRUE(models::model_parts(model_case(case_::kFlightcase, 1, 1, 1)).empty());
    EXPECT_TRUE(models::model_parts(model_case(9, 1, 1, 1)).empty()) << "an unknown kind is drawn as a plain box";
    expect_parts(models::model_parts(model_case(case_::kTruss, 0.3f, 3.0f, 0.4f)), {{{0, 0, 0.2f}, {0.3f, 3.0f, 0.4f}}},
                 "truss");
}

TEST(ModelParts, PreRigOfOneByOneByTwo) {
    // t = 0.05, m = 0.14, o = 1.2932, e = 0.1
    const float t = 0.05f, m = 0.14f, o = 1.2932f;
    // The upper box reaches from o to the top of the case: its height is 2 - 1.2932 = 0.7068 and
    // its centre 1.2932 + 0.3534 = 1.6466.
    std::vector<ExpectedPart> expected = {{{0, 0, 1.6466f}, {1, 1, 0.7068f}}};
    // The posts fill the gap between the caster space and the upper box, from 0.14 to 1.2932, so
    // their centre is (0.14 + 1.2932) / 2 = 0.7166. Sideways they are flush with the corners: 0.5
    // - 0.025 = 0.475. With the box and four caster blocks this makes nine parts.
    for (float sx : {-1.0f, 1.0f}) {
        for (float sy : {-1.0f, 1.0f}) expected.push_back({{sx * 0.475f, sy * 0.475f, 0.7166f}, {t, t, o - m}});
    }
    expect_parts(models::model_parts(model_case(case_::kPreRig, 1, 1, 2)), expected + casters(1, 1, t, 0.1f, m),
                 "pre-rig");
    // Caster blocks belong to a pre-rig whatever its casters flag says.
    EXPECT_EQ(models::model_parts(model_case(case_::kPreRig, 1, 1, 2, false)).size(), 9u);
}

TEST(ModelParts, SetCartOfOnePointTwoByPointEightByOne) {
    const float t = 0.05f, m = 0.14f;
    // The base plate rests on the caster space, so its centre is at 0.14 + 0.05 / 2 = 0.165.
    std::vector<ExpectedPart> expected = {{{0, 0, 0.165f}, {1.2f, 0.8f, t}}};
    // Here the y side is the outer loop, unlike in the pre-rig: each long side lists its two posts
    // and then its top rail. The posts run from the top of the base at 0.19 to the full height of
    // 1, giving 0.81 with the centre at 0.595. The rail lies under the top edge, at 1 - 0.025 =
    // 0.975.
    for (float sy : {-1.0f, 1.0f}) {
        for (float sx : {-1.0f, 1.0f}) expected.push_back({{sx * 0.575f, sy * 0.375f, 0.595f}, {t, t, 0.81f}});
        expected.push_back({{0, sy * 0.375f, 0.975f}, {1.2f, t, t}});
    }
    // The casters flag is off, yet the four blocks are expected: a set cart, like a pre-rig, has
    // them regardless.
    expect_parts(models::model_parts(model_case(case_::kSetCart, 1.2f, 0.8f, 1.0f, false)),
                 expected + casters(1.2f, 0.8f, t, 0.1f, m), "set cart");
}

TEST(ModelParts, VideoDollyWithAndWithoutCasters) {
    const float t = 0.05f;
    // Expected base and panels for a caster space m, which is 0.14 on casters and 0 without. Five
    // panels stand on the base, 0.22 apart along the depth and centred on it, at -0.44 to 0.44.
    // They take up whatever height is left, so a dolly without casters has taller panels (1.95
    // against 1.81), not a lower top.
    auto panels = [&](float m) {
        std::vector<ExpectedPart> parts = {{{0, 0, m + t / 2}, {0.6f, 1.2f, t}}};
        for (int k = 0; k < 5; ++k) {
            parts.push_back(
                {{0, static_cast<float>(k - 2) * 0.22f, m + t + (2.0f - t - m) / 2}, {0.5f, 0.066f, 2.0f - t - m}});
        }
        return parts;
    };
    const auto with = models::model_parts(model_case(case_::kVideoDolly, 0.6f, 1.2f, 2.0f, true));
    expect_parts(with, panels(0.14f) + casters(0.6f, 1.2f, t, 0.1f, 0.14f), "dolly on casters");
    // Part 0 is the base, so part 1 is the first panel. The plain numbers check the formulas in
    // the lambda too: 2 - 0.05 - 0.14 = 1.81, and 0.19 + 1.81 / 2 = 1.095.
    EXPECT_NEAR(with[1].centre.z, 1.095f, 1e-5f);
    EXPECT_NEAR(with[1].size.z, 1.81f, 1e-5f);
    // Without casters the base lies on the floor and there are no caster blocks.
    expect_parts(models::model_parts(model_case(case_::kVideoDolly, 0.6f, 1.2f, 2.0f, false)), panels(0.0f),
                 "dolly without casters");
}

TEST(ModelParts, EdgeThicknessFollowsTheSmallestSize) {
    struct Row {
        glm::vec3 size;
        float t;
    };
    // The rows fit 12 % of the smallest size with a ceiling of 0.05: 0.3 gives 0.036 and 0.4 gives
    // 0.048. The middle row sits just past the ceiling, where 0.4167 * 0.12 would be 0.050004. The
    // last two rows have their smallest size in x and in y, so neither axis can be the only one
    // looked at.
    const Row rows[] = {{{0.3f, 0.3f, 0.3f}, 0.036f}, {{0.4167f, 2.0f, 2.0f}, 0.05f}, {{2.0f, 0.4f, 2.0f}, 0.048f}};
    for (const Row& row : rows) {
        // The first post of a set cart is t x t across.
        const auto parts = models::model_parts(model_case(case_::kSetCart, row.size.x, row.size.y, row.size.z));
        // The tolerance must stay below 4e-6, or the middle row could no longer tell the ceiling
        // from the plain 12 %.
        EXPECT_NEAR(parts[1].size.x, row.t, 1e-6f) << row.size.x << " " << row.size.y;
        EXPECT_NEAR(parts[1].size.y, row.t, 1e-6f);
        // Some part sizes are what remains after subtracting the caster space and the thickness,
        // so a small case is where one could shrink to zero or turn negative.
        for (const auto& part : parts) {
            EXPECT_GT(part.size.x, 0.0f);
            EXPECT_GT(part.size.y, 0.0f);
            EXPECT_GT(part.size.z, 0.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Faces and meshes

TEST(ModelFaces, SixOutwardFacesPerPartInPartOrder) {
    EXPECT_TRUE(models::model_faces(model_case(case_::kFlightcase, 1, 1, 1)).empty());

    // Three different sizes, so that swapped axes show up in the corners.
    const CaseRecord truss = model_case(case_::kTruss, 2, 4, 6);
    const auto faces = models::model_faces(truss);
    ASSERT_EQ(faces.size(), 6u);
    // Bottom: corners 0, 3, 2, 1.
    EXPECT_EQ(faces[0][0], glm::vec3(-1, -2, 0));
    EXPECT_EQ(faces[0][1], glm::vec3(-1, 2, 0));
    EXPECT_EQ(faces[0][2], glm::vec3(1, 2, 0));
    EXPECT_EQ(faces[0][3], glm::vec3(1, -2, 0));
    // Outward direction of each face, in order: bottom, top, -y, +x, +y, -x.
    const glm::vec3 outward[] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (std::size_t f = 0; f < 6; ++f) {
        // The corners' winding gives the direction: for the bottom, (0, 4, 0) x (2, 4, 0) = (0, 0,
        // -8), which points down. Reversing the corner order of a face would flip its normal.
        const glm::vec3 n = glm::normalize(glm::cross(faces[f][1] - faces[f][0], faces[f][2] - faces[f][0]));
        EXPECT_EQ(n, outward[f]) << "face " << f;
    }

    const CaseRecord cart = model_case(case_::kSetCart, 1.2f, 0.8f, 1.0f);
    const auto parts = models::model_parts(cart);
    const auto cart_faces = models::model_faces(cart);
    ASSERT_EQ(cart_faces.size(), 6 * parts.size());
    // Faces come in runs of six per part, so face 13 belongs to part 2. From the centre of a box
    // to the centre of one of its faces is always outward, so a positive dot product is enough,
    // and the normal needs no unit length.
    for (std::size_t f = 0; f < cart_faces.size(); ++f) {
        const glm::vec3 centre = (cart_faces[f][0] + cart_faces[f][1] + cart_faces[f][2] + cart_faces[f][3]) / 4.0f;
        const glm::vec3 n = glm::cross(cart_faces[f][1] - cart_faces[f][0], cart_faces[f][2] - cart_faces[f][0]);
        EXPECT_GT(glm::dot(n, centre - parts[f / 6].centre), 0.0f) << "face " << f << " of part " << f / 6;
    }
}

TEST(ModelMesh, VertexCountsPerKind) {
    struct Row {
        const char* what;
        CaseRecord record;
        std::size_t vertices;
    };
    // Each part has 6 faces of 2 triangles with 3 vertices of their own, 36 in all. The set cart
    // has 1 base, 4 posts, 2 rails and 4 caster blocks: 11 * 36 = 396. A flightcase has no parts
    // but still gets a cube to draw.
    const Row rows[] = {
        {"flightcase: the unit cube", model_case(case_::kFlightcase, 0.6f, 1.2f, 0.9f), 36},
        {"truss", model_case(case_::kTruss, 0.3f, 3, 0.3f), 36},
        {"pre-rig", model_case(case_::kPreRig, 1, 1, 2), 9 * 36},
        {"set cart, the largest", model_case(case_::kSetCart, 1.2f, 0.8f, 1), 396},
        {"dolly on casters", model_case(case_::kVideoDolly, 0.6f, 1.2f, 2), 10 * 36},
        {"dolly without casters", model_case(case_::kVideoDolly, 0.6f, 1.2f, 2, false), 6 * 36},
    };
    for (const Row& row : rows) {
        const models::ModelMesh mesh = models::build_model_mesh(row.record);
        EXPECT_EQ(mesh.positions.size(), row.vertices) << row.what;
        EXPECT_EQ(mesh.normals.size(), row.vertices) << row.what;
    }
}

TEST(ModelMesh, FlatShadedTrianglesFacingOutward) {
    for (const CaseRecord& record : {model_case(case_::kTruss, 2, 4, 6), model_case(case_::kFlightcase, 2, 4, 6)}) {
        const models::ModelMesh mesh = models::build_model_mesh(record);
        // Truss: the box of the case, bottom at 0. Flightcase: the unit cube on its centre.
        const glm::vec3 centre = record.model == case_::kTruss ? glm::vec3(0, 0, 3) : glm::vec3(0);
        // The truss mesh carries the real size, so half its width of 2 is 1. The flightcase mesh
        // stays a unit cube although its record says 2 x 4 x 6.
        const float half_x = record.model == case_::kTruss ? 1.0f : 0.5f;
        std::vector<glm::vec3> seen;
        // Vertices are not shared: every three in a row form a triangle, and all three must repeat
        // its normal for flat shading.
        for (std::size_t v = 0; v < mesh.positions.size(); v += 3) {
            const glm::vec3 n = mesh.normals[v];
            EXPECT_EQ(mesh.normals[v + 1], n);
            EXPECT_EQ(mesh.normals[v + 2], n);
            // For a unit vector this sum is 1 only along an axis; a normal at 45 degrees between
            // two axes would give about 1.41.
            EXPECT_FLOAT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f) << "an axis direction";
            const glm::vec3 centroid = (mesh.positions[v] + mesh.positions[v + 1] + mesh.positions[v + 2]) / 3.0f;
            EXPECT_GT(glm::dot(n, centroid - centre), 0.0f) << "triangle " << v / 3;
            if (std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(n);
        }
        // The outward test alone would pass with a side missing; six distinct directions show that
        // all of them are there.
        EXPECT_EQ(seen.size(), 6u);
        for (const glm::vec3& p : mesh.positions) EXPECT_FLOAT_EQ(std::fabs(p.x), half_x);
    }
}

TEST(ModelMesh, DegenerateFacesGetAZeroNormal) {
    // With no width, four faces have no area and their cross product is zero. Dividing by its
    // length would give NaN, so a zero normal is expected instead. The two x faces keep their area
    // and account for the other 12 normals.
    const models::ModelMesh mesh = models::build_model_mesh(model_case(case_::kTruss, 0.0f, 1.0f, 1.0f));
    ASSERT_EQ(mesh.normals.size(), 36u);
    int zero = 0;
    for (const glm::vec3& n : mesh.normals) {
        EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z));
        zero += n == glm::vec3(0.0f);
    }
    EXPECT_EQ(zero, 4 * 6) << "bottom, top, -y and +y collapse to lines";
}

// ---------------------------------------------------------------------------
// The model column of the case tables

class ModelColumn : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const char* base = std::getenv("HAULVANE_TEST_TMP");
        // The process id keeps test processes running side by side apart, and the counter
        // separates the tests within one process.
        folder_ = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                  ("models-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(folder_);
        db_ = std::make_unique<SQLite::Database>((folder_ / "application.sqlite3").string(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // SQLite leaves foreign keys unenforced unless each connection asks for them. With them
        // on, the upgrade of cases runs while its reference to libraries is in force.
        db_->exec("PRAGMA foreign_keys=ON;");
    }
    void TearDown() override {
        // The database is closed before its folder is removed, so no open connection holds the
        // file.
        db_.reset();
        std::filesystem::remove_all(folder_);
    }

    // The CREATE statement as SQLite stores it, or an empty string when there is no such table.
    // Comparing it before and after shows any change to columns or checks.
    std::string definition(const std::string& table) {
        SQLite::Statement q(*db_, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?");
        q.bind(1, table);
        return q.executeStep() ? q.getColumn(0).getString() : std::string();
    }

    // Every row as text, columns by name, so a moved column compares equal.
    std::vector<std::string> rows(const std::string& table, const std::string& columns) {
        // Table and column names cannot be bound as parameters, so they are joined into the text.
        // The rowid order makes two readings comparable line by line.
        SQLite::Statement q(*db_, "SELECT " + columns + " FROM " + table + " ORDER BY rowid");
        std::vector<std::string> out;
        while (q.executeStep()) {
            std::string row;
            for (int c = 0; c < q.getColumnCount(); ++c) {
                // A bar follows each value, the last one included, so a single column reads as
                // "0|".
                row += (q.getColumn(c).isNull() ? std::string("NULL") : q.getColumn(c).getString()) + "|";
            }
            out.push_back(row);
        }
        return out;
    }

    std::filesystem::path folder_;
    std::unique_ptr<SQLite::Database> db_;
};

// Leaves out model, which the tests append themselves.
constexpr const char* kCaseColumns = "library_id,position,name,category,width,depth,height,colour,start_tipped,casters";

TEST_F(ModelColumn, WidensAnOldCheckAndKeepsEveryValue) {
    db_->exec(
        "CREATE TABLE libraries (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
        "INSERT INTO libraries VALUES (1, 'Main');"
        "CREATE TABLE cases (library_id INTEGER NOT NULL REFERENCES libraries(id) ON DELETE CASCADE, position INTEGER "
        "NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL, width REAL NOT NULL CHECK(width>0), depth REAL NOT NULL "
        "CHECK(depth>0), height REAL NOT NULL CHECK(height>0), colour TEXT NOT NULL, start_tipped INTEGER NOT NULL, "
        "casters INTEGER NOT NULL, model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 3), "
        "PRIMARY KEY(library_id,position), UNIQUE(library_id,name));"
        "INSERT INTO cases VALUES (1,0,'Amp rack','Audio',0.6,0.8,1.2,'Black',0,1,0),"
        "(1,1,'Truss 3m','Rigging',0.3,3.0,0.3,'Grey',0,0,1),"
        "(1,2,'HUD','Lighting',1.0,1.0,2.0,'White',1,1,2),"
        "(1,3,'Cart','Set',1.2,0.8,1.0,'Yellow',0,1,3);");
    const auto before = rows("cases", std::string(kCaseColumns) + ",model");
    // Shows that the old check really refuses kind 4. The failed insert adds no row, so the rows
    // read above remain the right ones to compare with.
    EXPECT_THROW(db_->exec("INSERT INTO cases VALUES (1,4,'Dolly','Video',0.6,1.2,2.0,'Blue',1,1,4)"),
                 SQLite::Exception);

    EXPECT_EQ(models::upgrade_model_column(*db_, "cases"), std::nullopt);
    const std::string upgraded = definition("cases");
    EXPECT_EQ(upgraded.find("BETWEEN 0 AND 3"), std::string::npos) << upgraded;
    EXPECT_NE(upgraded.find("CHECK(model BETWEEN 0 AND 4)"), std::string::npos) << upgraded;
    EXPECT_EQ(rows("cases", std::string(kCaseColumns) + ",model"), before);
    // The same statement that failed before. It names no columns, so it also needs model to be
    // still the last of the eleven.
    db_->exec("INSERT INTO cases VALUES (1,4,'Dolly','Video',0.6,1.2,2.0,'Blue',1,1,4)");
    // Position and name are new and the sizes valid, so the model check is the only rule this row
    // breaks.
    EXPECT_THROW(db_->exec("INSERT INTO cases (library_id,position,name,category,width,depth,height,colour,"
                           "start_tipped,casters,model) VALUES (1,5,'X','X',1,1,1,'Blue',0,0,5)"),
                 SQLite::Exception);

    const auto after_first = rows("cases", std::string(kCaseColumns) + ",model");
    EXPECT_EQ(models::upgrade_model_column(*db_, "cases"), std::nullopt);
    EXPECT_EQ(definition("cases"), upgraded) << "a second run changes nothing";
    EXPECT_EQ(rows("cases", std::string(kCaseColumns) + ",model"), after_first);
}

TEST_F(ModelColumn, AddsAMissingColumnWithEveryRowZero) {
    db_->exec(
        "CREATE TABLE prefab_cases (library_id INTEGER NOT NULL, prefab_position INTEGER NOT NULL, position INTEGER NOT "
        "NULL, name TEXT, category TEXT NOT NULL, width REAL NOT NULL, depth REAL NOT NULL, height REAL NOT NULL, colour "
        "TEXT NOT NULL, start_tipped INTEGER NOT NULL, tipped INTEGER NOT NULL, casters INTEGER NOT NULL, x REAL NOT "
        "NULL, y REAL NOT NULL, z REAL NOT NULL, qx REAL NOT NULL, qy REAL NOT NULL, qz REAL NOT NULL, qw REAL NOT NULL, "
        "PRIMARY KEY(library_id, prefab_position, position));"
        "INSERT INTO prefab_cases VALUES (1,0,0,NULL,'Audio',0.6,0.8,1.2,'Black',1,0,1,0.3,0.4,0,0,0,0,1),"
        "(1,0,1,'Amp','Audio',0.6,0.8,1.2,'Red',0,1,0,0.9,0.4,0,0,0,0.70710677,0.70710677);");
    const std::string all =
        "library_id,prefab_position,position,name,category,width,depth,height,colour,start_tipped,"
        "tipped,casters,x,y,z,qx,qy,qz,qw";
    const auto before = rows("prefab_cases", all);

    EXPECT_EQ(models::upgrade_model_column(*db_, "prefab_cases"), std::nullopt);
    // std::get throws if the call returned an error, which fails the test here.
    const auto names = std::get<std::vector<std::string>>(models::model_column_names(*db_, "prefab_cases"));
    // The 19 old columns and the new one; the same count after the second run shows that no
    // further column was added.
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names.back(), "model");
    EXPECT_EQ(rows("prefab_cases", all), before);
    EXPECT_EQ(rows("prefab_cases", "model"), (std::vector<std::string>{"0|", "0|"}));

    const std::string upgraded = definition("prefab_cases");
    EXPECT_EQ(models::upgrade_model_column(*db_, "prefab_cases"), std::nullopt);
    EXPECT_EQ(definition("prefab_cases"), upgraded);
    EXPECT_EQ(std::get<std::vector<std::string>>(models::model_column_names(*db_, "prefab_cases")).size(), 20u);
}

TEST_F(ModelColumn, AFailedRebuildLeavesTheTableAsItWas) {
    // An index on the old column makes the last step of the rebuild fail.
    db_->exec(
        "CREATE TABLE cases (position INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "model INTEGER NOT NULL DEFAULT 0 CHECK(model BETWEEN 0 AND 3));"
        "CREATE INDEX cases_by_model ON cases(model);"
        "INSERT INTO cases VALUES (0,'a',3),(1,'b',1);");
    const std::string old_definition = definition("cases");

    const auto error = models::upgrade_model_column(*db_, "cases");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SQLITE_ERROR);
    // The message names old_model, so the failure came after the rebuild had begun to change the
    // table. The checks below therefore test a real undoing, not an early refusal.
    EXPECT_NE(error->message.find("old_model"), std::string::npos) << error->message;
    EXPECT_EQ(definition("cases"), old_definition);
    EXPECT_EQ(rows("cases", "position,name,model"), (std::vector<std::string>{"0|a|3|", "1|b|1|"}));
    EXPECT_EQ(std::get<std::vector<std::string>>(models::model_column_names(*db_, "cases")),
              (std::vector<std::string>{"position", "name", "model"}));
    // The savepoint is gone: a new transaction can start.
    SQLite::Transaction transaction(*db_);
    transaction.commit();
}

TEST_F(ModelColumn, RefusesOtherTablesAndReportsAMissingOne) {
    db_->exec("CREATE TABLE other (model INTEGER CHECK(model BETWEEN 0 AND 3));");
    const std::string before = definition("other");
    // The name has to match exactly: "Cases" is refused although SQLite itself ignores case in
    // table names. The definition of other is compared after the loop to show that none of these
    // calls touched it.
    for (const char* table : {"other", "cases; DROP TABLE other", "Cases", ""}) {
        const auto error = models::upgrade_model_column(*db_, table);
        ASSERT_TRUE(error) << table;
        EXPECT_EQ(error->code, SQLITE_MISUSE) << table;
        EXPECT_TRUE(std::holds_alternative<models::SqliteError>(models::model_column_names(*db_, table))) << table;
    }
    EXPECT_EQ(definition("other"), before);

    // An accepted name whose table does not exist gets past the name check, so the error carries
    // SQLite's own message and is not taken for a finished upgrade.
    const auto missing = models::upgrade_model_column(*db_, "cases");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->message.find("no such table"), std::string::npos) << missing->message;
}

}  // namespace models_test
