// Ray casts remember the placements of colliders' parents between casts; these check that whatever
// moves between two casts (in the same frame, with no step between) is seen, and that a cast over
// more parents than are remembered meets exactly what each collider alone says it meets.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

namespace hf {
namespace {

// The nearest hit by asking every live collider on its own (no remembered placements).
bool Reference(World& w, Vec3 origin, Vec3 direction, RaycastHit& hit) {
    Ray ray{origin, glm::normalize(direction)};
    bool found = false;
    for (Collider* c : w.GetSystem<ColliderSet>().Live()) {
        if (c->gameObject().layer() == layers::kIgnoreRaycast) continue;
        float t;
        Vec3 n;
        if (c->Intersect(ray, found ? hit.distance : 1e30f, t, n) && (!found || t < hit.distance)) {
            found = true;
            hit.collider = c;
            hit.distance = t;
            hit.normal = n;
        }
    }
    return found;
}

// A model five levels deep, each level a step further and turned a little, the collider on the last
// level, in front of the origin.
struct Model {
    std::vector<GameObject*> levels;
    GameObject* target = nullptr;

    explicit Model(World& w, Vec3 at = {0, 0, 10}) {
        Transform* parent = nullptr;
        for (int d = 0; d < 5; ++d) {
            GameObject& g = w.CreateObject("level" + std::to_string(d), parent);
            g.transform().SetLocalPosition(d == 0 ? at : Vec3(0, 0, 1));
            g.transform().SetLocalEulerAngles({0, 10.0f * static_cast<float>(d), 0});
            levels.push_back(&g);
            parent = &g.transform();
        }
        target = &w.CreateObject("target", parent);
        target->AddComponent<SphereCollider>().radius = 1;
        // The sphere sits where the ray from the origin along +z goes.
        target->transform().SetPosition(at);
    }
};

struct MoveCase {
    const char* name;
    std::function<void(World&, Model&)> change;
    bool hits;
    float distance;  // when it hits
};

const MoveCase kMoves[] = {
    {"nothing changed", [](World&, Model&) {}, true, 9},
    {"root moved back", [](World&, Model& m) { m.levels[0]->transform().SetLocalPosition({0, 0, 13}); }, true, 12},
    {"middle level moved aside",
     [](World&, Model& m) { m.levels[2]->transform().Translate({5, 0, 0}); }, false, 0},
    {"last level scaled up",
     [](World&, Model& m) {
         Vec3 before = m.target->transform().Position();
         m.levels[4]->transform().SetLocalScale({3, 3, 3});
         // Scaled about its own origin: put the level back so the sphere's centre stays.
         m.levels[4]->transform().Translate(before - m.target->transform().Position());
     },
     true, 7},
    {"a middle level turned away",
     [](World&, Model& m) { m.levels[3]->transform().SetLocalEulerAngles({0, 90, 0}); }, false, 0},
    {"collider's own object moved",
     [](World&, Model& m) { m.target->transform().Translate({0, 0, -4}); }, true, 5},
    {"a level re-parented, keeping its local values",
     [](World& w, Model& m) {
         GameObject& other = w.CreateObject("other");
         other.transform().SetLocalPosition({0, 0, 20});
         m.levels[1]->transform().SetParent(&other.transform(), false);
     },
     true, 19},
    {"a level scaled to nothing",
     [](World&, Model& m) { m.levels[3]->transform().SetLocalScale({0, 0, 0}); }, false, 0},
};

TEST(RaycastMoving, ChangesBetweenTwoCastsAreSeen) {
    for (const MoveCase& c : kMoves) {
        SCOPED_TRACE(c.name);
        World w;
        Model m(w);
        RaycastHit hit;
        ASSERT_TRUE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
        EXPECT_NEAR(hit.distance, 9, 1e-4f);
        c.change(w, m);
        // Twice: the second cast checks what the first remembered.
        for (int round = 0; round < 2; ++round) {
            bool got = Raycast(w, {0, 0, 0}, {0, 0, 1}, hit);
            RaycastHit ref;
            bool want = Reference(w, {0, 0, 0}, {0, 0, 1}, ref);
            EXPECT_EQ(got, want);
            ASSERT_EQ(got, c.hits) << "round " << round;
            if (got) {
                EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << "round " << round;
            }
        }
    }
}

// Changed back and forth between casts: every cast sees the values of the moment.
TEST(RaycastMoving, BackAndForthEveryCast) {
    World w;
    Model m(w);
    for (int i = 0; i < 6; ++i) {
        float z = i % 2 ? 16.0f : 10.0f;
        m.levels[0]->transform().SetLocalPosition({0, 0, z});
        RaycastHit hit;
        ASSERT_TRUE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
        EXPECT_NEAR(hit.distance, z - 1, 1e-3f) << i;
    }
}

// Deeper than the fixed part of the chain walk.
TEST(RaycastMoving, VeryDeepChain) {
    World w;
    Transform* parent = nullptr;
    for (int d = 0; d < 40; ++d) {
        GameObject& g = w.CreateObject("level", parent);
        g.transform().SetLocalPosition({0, 0, 1});
        parent = &g.transform();
    }
    w.CreateObject("ball", parent).AddComponent<SphereCollider>().radius = 0.5f;
    RaycastHit hit;
    ASSERT_TRUE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 39.5f, 1e-3f);
}

// Hundreds of models, more parents than are remembered, with shapes of every kind and parents
// turned and scaled unevenly; some move between casts.
TEST(RaycastMoving, ManyModelsMeetWhatEachColliderMeets) {
    World w;
    Random rnd(7);
    std::vector<GameObject*> roots;
    for (int i = 0; i < 300; ++i) {
        Transform* parent = nullptr;
        int depth = 1 + i % 4;
        for (int d = 0; d < depth; ++d) {
            GameObject& g = w.CreateObject("level", parent);
            if (d == 0) {
                g.transform().SetLocalPosition({rnd.Range(-20.0f, 20.0f), rnd.Range(-20.0f, 20.0f), rnd.Range(5.0f, 40.0f)});
                roots.push_back(&g);
            }
            g.transform().SetLocalEulerAngles({rnd.Range(0.0f, 360.0f), rnd.Range(0.0f, 360.0f), 0});
            g.transform().SetLocalScale({rnd.Range(0.5f, 1.5f), rnd.Range(0.5f, 1.5f), 1});
            parent = &g.transform();
        }
        for (int k = 0; k < 2; ++k) {
            GameObject& c = w.CreateObject("collider", parent);
            c.transform().SetLocalPosition({rnd.Range(-1.0f, 1.0f), rnd.Range(-1.0f, 1.0f), 0});
            switch ((i + k) % 3) {
                case 0: c.AddComponent<SphereCollider>().radius = 0.8f; break;
                case 1: c.AddComponent<BoxCollider>().size = {1.2f, 0.8f, 1.5f}; break;
                default: c.AddComponent<CapsuleCollider>().height = 2; break;
            }
        }
    }
    int hits = 0;
    for (int round = 0; round < 3; ++round) {
        for (int r = 0; r < 200; ++r) {
            Vec3 origin(rnd.Range(-15.0f, 15.0f), rnd.Range(-15.0f, 15.0f), 0);
            Vec3 dir(rnd.Range(-0.3f, 0.3f), rnd.Range(-0.3f, 0.3f), 1);
            RaycastHit got, want;
            bool g = Raycast(w, origin, dir, got);
            bool e = Reference(w, origin, dir, want);
            ASSERT_EQ(g, e) << "round " << round << " ray " << r;
            if (!g) continue;
            ++hits;
            EXPECT_EQ(got.collider, want.collider) << "round " << round << " ray " << r;
            EXPECT_NEAR(got.distance, want.distance, 1e-3f);
        }
        for (size_t i = static_cast<size_t>(round); i < roots.size(); i += 3)
            roots[i]->transform().Translate({rnd.Range(-2.0f, 2.0f), 0, rnd.Range(-2.0f, 2.0f)});
    }
    EXPECT_GT(hits, 100);
}

}  // namespace
}  // namespace hf
