/*
 * Checks how references behave when their targets are destroyed and when a tree of objects is
 * copied. Destruction is deferred: a Ref still gives its target until the World has stepped, then
 * tests false. Instantiate redirects references that point inside the copied tree to the matching
 * parts of the copy and leaves those that point outside as they are, for plain fields, lists and
 * event bindings alike. The fixture builds one small tree with both kinds of reference, and its
 * tests copy it from a live object or a template.
 */
#include <gtest/gtest.h>

#include "engine/core/Event.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "tests/core/Probe.h"

namespace hf::test {
namespace {

// Destroying the root takes its child with it, along with the child's component and transform, so
// all four references turn false in the same step.
TEST(Ref, DestroyedTargetTestsFalseOnlyAfterTheFrame) {
    World world;
    GameObject& go = world.CreateObject("A");
    GameObject& child = world.CreateObject("Child", &go.transform());
    Probe& comp = child.AddComponent<Probe>();
    Ref<GameObject> ref(go);
    Ref<GameObject> childRef(child);
    Ref<Probe> compRef(comp);
    Ref<Transform> tRef(child.transform());
    world.Destroy(&go);
    EXPECT_TRUE(ref);  // still there for the rest of the frame
    EXPECT_EQ(ref.Get(), &go);
    world.Step(kFrame);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(compRef);
    EXPECT_FALSE(tRef);
    EXPECT_TRUE(ref == nullptr);
}

TEST(Ref, DestroyingAComponentLeavesItsObject) {
    World world;
    GameObject& go = world.CreateObject("A");
    Ref<Probe> p(go.AddComponent<Probe>());
    world.Destroy(p.Get());
    // The first Destroy has not taken effect yet, so Get still returns the component here and the
    // second call receives a valid pointer.
    world.Destroy(p.Get());  // twice is harmless
    world.Step(kFrame);
    EXPECT_FALSE(p);
    EXPECT_EQ(go.GetComponent<Probe>(), nullptr);
    EXPECT_EQ(world.Find("A"), &go);
}

// A request to destroy a transform alone has no effect on its object, which is still found by name
// after the step.
TEST(Ref, TransformCannotBeDestroyedAlone) {
    World world;
    GameObject& go = world.CreateObject("A");
    world.Destroy(&go.transform());
    world.Step(kFrame);
    EXPECT_EQ(world.Find("A"), &go);
}

// A component with references inside and outside its tree, and a designer binding.
class Wiring : public Component {
public:
    // The name "Click" is the one that the bindings made in Build refer to.
    static void Describe(Fields<Wiring>& f) {
        f.Field("self", &Wiring::self)
            .Field("child", &Wiring::child)
            .Field("childTransform", &Wiring::childTransform)
            .Field("childProbe", &Wiring::childProbe)
            .Field("outside", &Wiring::outside)
            .Field("gone", &Wiring::gone)
            .Field("list", &Wiring::list)
            .Field("onClick", &Wiring::onClick)
            .Method("Click", &Wiring::Click);
    }
    // Counts per instance, so a test can tell whether a binding called the copy, the original or
    // the outside object.
    void Click() { ++clicks; }

    Ref<GameObject> self, child;
    Ref<Transform> childTransform;
    Ref<Probe> childProbe;
    Ref<GameObject> outside;
    Ref<GameObject> gone;
    std::vector<Ref<GameObject>> list;
    Event<> onClick;
    int clicks = 0;
};

// SetUp makes the outside object first, because Build stores pointers to it in the tree's
// references and bindings.
struct InstantiateFixture : ::testing::Test {
    Journal j;
    World world;
    GameObject* outside = nullptr;
    Wiring* outsideWiring = nullptr;

    // Root{Wiring} -> Child{Probe}; bindings to the root itself and to an object outside.
    GameObject& Build(GameObject& root) {
        // The child is made the same way as its root, so a template root gets a template child.
        GameObject& child = root.IsTemplate() ? world.CreateTemplate("Child", &root.transform())
                                              : world.CreateObject("Child", &root.transform());
        child.AddComponent<Probe>();
        Wiring& w = root.AddComponent<Wiring>();
        w.self = &root;
        w.child = &child;
        w.childTransform = &child.transform();
        w.childProbe = child.GetComponent<Probe>();
        w.outside = outside;
        // One list holds an inner and an outer reference, so each element has to be decided by
        // itself.
        w.list = {&child, outside};
        w.onClick.bindings = {Binding{&w, "Click", {}}, Binding{outsideWiring, "Click", {}}};
        // A listener added by code, unlike a binding, is expected to be missing from the copy; it
        // does nothing when called.
        w.onClick.AddListener([] {});
        return root;
    }
    void SetUp() override {
        outside = &world.CreateObject("Outside");
        outsideWiring = &outside->AddComponent<Wiring>();
    }
};

TEST_F(InstantiateFixture, InnerReferencesFollowTheCopyOuterOnesStay) {
    GameObject& original = Build(world.CreateObject("Root"));
    GameObject& copy = world.Instantiate(original);
    Wiring& w = *copy.GetComponent<Wiring>();
    GameObject* copyChild = &copy.transform().GetChild(0)->gameObject();
    // The copy must have a child of its own; otherwise the checks below could pass with both trees
    // sharing one.
    EXPECT_NE(copyChild, &original.transform().GetChild(0)->gameObject());
    EXPECT_EQ(w.self.Get(), &copy);
    EXPECT_EQ(w.child.Get(), copyChild);
    EXPECT_EQ(w.childTransform.Get(), &copyChild->transform());
    EXPECT_EQ(w.childProbe.Get(), copyChild->GetComponent<Probe>());
    EXPECT_EQ(w.outside.Get(), outside);
    ASSERT_EQ(w.list.size(), 2u);
    EXPECT_EQ(w.list[0].Get(), copyChild);
    EXPECT_EQ(w.list[1].Get(), outside);
    // The binding to the tree follows the copy; the one outside stays; code's listeners stay behind.
    ASSERT_EQ(w.onClick.bindings.size(), 2u);
    EXPECT_EQ(w.onClick.bindings[0].target.Get(), &w);
    EXPECT_EQ(w.onClick.bindings[1].target.Get(), outsideWiring);
    EXPECT_EQ(w.onClick.ListenerCount(), 0u);
    // Invoking the copy's event runs its two bindings: one click lands on the copy and one on the
    // outside object, while the original stays at 0.
    w.onClick.Invoke();
    EXPECT_EQ(w.clicks, 1);
    EXPECT_EQ(original.GetComponent<Wiring>()->clicks, 0);
    EXPECT_EQ(outsideWiring->clicks, 1);
}

TEST_F(InstantiateFixture, TemplateCopyIsLiveWhileTheTemplateNeverIs) {
    GameObject& templ = world.CreateTemplate("Prefab");
    Build(templ);
    templ.AddComponent<Probe>(&j, "T");
    // A component added to a template gets no Awake or OnEnable, so the journal is still empty.
    EXPECT_TRUE(j.empty());
    GameObject& copy = world.Instantiate(templ);
    // Awake and OnEnable have already run inside Instantiate under the tag "T". The new tag shows
    // in later entries, which tells the copy's Update from one by the template.
    copy.GetComponent<Probe>()->tag = "Copy";
    EXPECT_TRUE(copy.activeInHierarchy());
    EXPECT_FALSE(templ.activeInHierarchy());
    EXPECT_EQ(j, (Journal{"T.Awake", "T.OnEnable"}));  // the copy's Awake (the tag was copied)
    world.Step(kFrame);
    EXPECT_EQ(j.back(), "Copy.Update");
    // The copy keeps the template's name, and the search by name passes over the template itself.
    EXPECT_EQ(world.Find("Prefab"), &copy);
}

TEST_F(InstantiateFixture, ReferenceToAnAlreadyDestroyedObjectStaysFalse) {
    GameObject& original = Build(world.CreateObject("Root"));
    GameObject& doomed = world.CreateObject("Doomed");
    // The reference is valid when set and turns false in the step, before the copy is made.
    // Copying must not bring it back to life.
    original.GetComponent<Wiring>()->gone = &doomed;
    world.Destroy(&doomed);
    world.Step(kFrame);
    GameObject& copy = world.Instantiate(original);
    EXPECT_FALSE(copy.GetComponent<Wiring>()->gone);
}

TEST_F(InstantiateFixture, CopyKeepsPlacementAndActiveFlags) {
    GameObject& original = Build(world.CreateObject("Root"));
    GameObject& child = original.transform().GetChild(0)->gameObject();
    child.SetActive(false);
    // These values differ from a new object's defaults, so the copy can match them only by taking
    // them over.
    child.transform().SetLocalPosition({1, 2, 3});
    original.SetLayer(8);
    GameObject& parent = world.CreateObject("Parent");
    parent.transform().SetPosition({10, 0, 0});
    // The original's local position is zero, so under a parent at (10, 0, 0) the copy stands at
    // (10, 0, 0) in the world.
    GameObject& copy = world.Instantiate(original, &parent.transform());
    EXPECT_EQ(copy.layer(), 8);
    EXPECT_EQ(copy.transform().Parent(), &parent.transform());
    EXPECT_EQ(copy.transform().Position(), Vec3(10, 0, 0));  // local values kept under the new parent
    GameObject& copyChild = copy.transform().GetChild(0)->gameObject();
    EXPECT_FALSE(copyChild.activeSelf());
    EXPECT_EQ(copyChild.transform().LocalPosition(), Vec3(1, 2, 3));
}

}  // namespace
}  // namespace hf::test
