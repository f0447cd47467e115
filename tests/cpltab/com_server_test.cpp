// The tab's COM server: its class object, its locks and the page it offers per
// driver name.
#include "../support/param_names.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "shell/shell_prop_sheet_ext.h"
#include "tab_fixture.h"

namespace {

using zelvactab::CLSID_ZelvaTab;

struct ComServer : tabtest::TabMachine {
  // Returns the factory with one reference that belongs to the caller, who must release it. The
  // pointer starts as a non-null marker, so a call that failed to fill it in would not look like a
  // plain null.
  IClassFactory* factory() {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(CLSID_ZelvaTab, IID_IClassFactory, &p), S_OK);
    return static_cast<IClassFactory*>(p);
  }
};

TEST_F(ComServer, ClassObjectOnlyForTheTabsClassAndFactoryInterfaces) {
  constexpr CLSID other = {0x3E91A4C2, 0x5D07, 0x4B8F, {0x9C, 0x36, 0xA2, 0xF0, 0xD8, 0xB1, 0xE4, 0x76}};
  // The marker 1 is there to be overwritten: finding null after a refused request proves that the
  // call clears the out pointer on failure, not just that it was null before.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(other, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<void*>(1);
  // A known class with an interface the factory lacks gives E_NOINTERFACE, while an unknown class
  // gives CLASS_E_CLASSNOTAVAILABLE whatever interface is asked for.
  EXPECT_EQ(DllGetClassObject(CLSID_ZelvaTab, IID_IShellPropSheetExt, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_ZelvaTab, IID_IUnknown, &p), S_OK);
  // The object answered for IUnknown is the factory: its table's slots take
  // the factory's own interface type, so it is called through that table.
  auto* u = static_cast<IClassFactory*>(p);
  // The object arrives with one reference, so AddRef answers 2, the first Release 1 and the last
  // one 0.
  EXPECT_EQ(u->lpVtbl->AddRef(u), 2u);
  EXPECT_EQ(u->lpVtbl->Release(u), 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);  // a factory alone does not hold the server
  EXPECT_EQ(u->lpVtbl->Release(u), 0u);
}

TEST_F(ComServer, ObjectsAndLocksHoldTheServer) {
  IClassFactory* f = factory();
  void* q = nullptr;
  EXPECT_EQ(f->lpVtbl->QueryInterface(f, IID_IShellPropSheetExt, &q), E_NOINTERFACE);
  EXPECT_EQ(q, nullptr);
  void* fake = reinterpret_cast<void*>(1);
  // The factory merely serves as a non-null outer object here; aggregation is refused and the out
  // pointer cleared.
  EXPECT_EQ(f->lpVtbl->CreateInstance(f, reinterpret_cast<IUnknown*>(f), IID_IShellPropSheetExt, &fake),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(fake, nullptr);
  EXPECT_EQ(f->lpVtbl->CreateInstance(f, nullptr, IID_IClassFactory, &fake), E_NOINTERFACE);
  // The failed creations must leave no object counted, or DllCanUnloadNow would keep the server
  // loaded for good.
  EXPECT_EQ(zelvactab::Module().objectCount, 0u);

  void* e = nullptr;
  ASSERT_EQ(f->lpVtbl->CreateInstance(f, nullptr, IID_IShellPropSheetExt, &e), S_OK);
  auto* ext = static_cast<IShellPropSheetExt*>(e);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  void* u = nullptr;
  // QueryInterface adds a second reference. The first Release therefore leaves 1 and the extension
  // can still be called for ReplacePage; the second drops it to 0 and lets the server go.
  EXPECT_EQ(ext->lpVtbl->QueryInterface(ext, IID_IUnknown, &u), S_OK);
  EXPECT_EQ(ext->lpVtbl->Release(ext), 1u);
  EXPECT_EQ(ext->lpVtbl->ReplacePage(ext, 1, nullptr, 0), S_OK);
  EXPECT_EQ(ext->lpVtbl->Release(ext), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  EXPECT_EQ(f->lpVtbl->LockServer(f, TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(f->lpVtbl->LockServer(f, FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  // An unmatched unlock does not pin the server.
  EXPECT_EQ(f->lpVtbl->LockServer(f, FALSE), S_OK);
  EXPECT_EQ(zelvactab::Module().lockCount, 0);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  // This lock shows why the count must stop at 0. Had the unmatched unlock taken it to -1, locking
  // would only bring it back to 0 and the server would report itself free to unload while a client
  // holds it.
  EXPECT_EQ(f->lpVtbl->LockServer(f, TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(f->lpVtbl->LockServer(f, FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(f->lpVtbl->Release(f), 0u);
}

struct DriverCase {
  const char* name;
  bool ours;
};

struct DriverNames : ::testing::TestWithParam<DriverCase> {};

// The driver name has to be in the configuration when the machine is built, so the test creates
// this fixture itself from its parameter. The empty TestBody makes the class concrete; the test
// must call SetUp and TearDown by hand.
struct NamedMachine : tabtest::TabMachine {
  explicit NamedMachine(const char* name) : TabMachine(WithName(name)) {}
  static sim::MachineConfig WithName(const char* name) {
    sim::MachineConfig c = sim::Machine::Defaults();
    c.displayDriver.openGLDriverName = name;
    return c;
  }
  void TestBody() override {}
};

TEST_P(DriverNames, PageOnlyForTheBoardsOpenGLDrivers) {
  NamedMachine t(GetParam().name);
  t.SetUp();
  EXPECT_EQ(zelvactab::IsOurDisplayDriver(), GetParam().ours ? 1 : 0);
  {
    // The inner block destroys the control panel before TearDown takes the machine away.
    sim::DisplayControlPanel desk;
    HRESULT hr = desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow);
    EXPECT_EQ(hr, GetParam().ours ? S_OK : E_FAIL);
    EXPECT_EQ(desk.extensionPages(), GetParam().ours ? 1 : 0);
    // The server is loaded once for every name, even when it then offers no page; only
    // pagesOffered tells the cases apart.
    ASSERT_EQ(desk.loads().size(), 1u);
    EXPECT_EQ(desk.loads()[0].pagesOffered, GetParam().ours ? 1 : 0);
    if (GetParam().ours) {
      // The tab's page comes after the control panel's own pages, so their number is also its
      // zero-based index.
      HWND sheet = desk.open(sim::DESK_OWN_PAGES);
      ASSERT_NE(sheet, nullptr);
      sim::Person p(sheet);
      EXPECT_EQ(p.pageTitle(sim::DESK_OWN_PAGES), "Tarrant TK");
      EXPECT_EQ(p.text(zelvactab::IDC_CONFIGURE), "&Configure...");
    }
    desk.close();
    // The server is asked once on closing and must agree to unload, also after it refused the
    // driver: a leaked extension object would turn the answer into S_FALSE.
    ASSERT_EQ(desk.unloadAnswers().size(), 1u);
    EXPECT_EQ(desk.unloadAnswers()[0], S_OK);
  }
  t.TearDown();
}

// The whole name must match, including case: "zelva" is too short, "razazevorx" too long, and
// "Zelvacxogl" differs only in its capital.
INSTANTIATE_TEST_SUITE_P(Names, DriverNames,
                         ::testing::Values(DriverCase{"zelvacxogl", true}, DriverCase{"razazevor", true},
                                           DriverCase{"zelvac", true}, DriverCase{"zelva", false},
                                           DriverCase{"razazevorx", false}, DriverCase{"Zelvacxogl", false},
                                           DriverCase{"atioglxx", false}, DriverCase{"", false}),
                         [](const ::testing::TestParamInfo<DriverCase>& i) {
                           return testsupport::CaseName({i.param.name});
                         });

TEST_F(ComServer, RefusedPageIsDestroyed) {
  sim::DisplayControlPanel desk;
  desk.refusePages(1);
  // Counted before the extension is added. A page the control panel refuses still belongs to the
  // extension, which must destroy it itself, so the count has to come back to this number.
  size_t live = sim::LivePropertySheetPages();
  EXPECT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), E_FAIL);
  EXPECT_EQ(sim::LivePropertySheetPages(), live);
  desk.close();
}

}  // namespace
