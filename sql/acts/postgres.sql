-- Acts database on PostgreSQL: the stand-in for the MS SQL Server database
-- (mssql.sql) that the tests reach through psqlODBC. The same tables and the
-- same procedure, written as a function returning void, so that the ODBC
-- escape {CALL sp_set_sank(?, ...)} works unchanged.
--
-- Names are unquoted, so they fold to lower case as the program's unquoted
-- queries do (sank, Acts, S_CODE ...).

-- Dates reach this database as texts in the short date form (dd.mm.yyyy),
-- as they do on the production server with its Russian language setting.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET datestyle TO %L', current_database(), 'ISO, DMY');
END
$$;
SET datestyle TO 'ISO, DMY';

-- Expert acts. ID_REPORT and DATE_REPORT are set on the acts that
-- sp_set_sank makes for sanctions given without an act: one per registry.
CREATE TABLE Acts (
    Id          serial PRIMARY KEY,
    ActNumber   varchar(30),
    DateStarts  varchar(10),
    ID_REPORT   integer,
    DATE_REPORT date
);
CREATE UNIQUE INDEX acts_registry ON Acts (ID_REPORT, DATE_REPORT);

-- One sanction.
CREATE TABLE sank (
    S_CODE      serial PRIMARY KEY,
    IDCASE      integer,
    ID_REPORT   integer,
    DATE_REPORT date,
    USL_OK      integer,
    MCOD        integer,
    SMO         integer,
    S_SUM       numeric(19, 4),
    SUMV        numeric(19, 4),
    S_PENALTY   numeric(19, 4),
    S_TIP       integer,
    S_OSN       smallint,
    S_COM       varchar(250),
    S_IST       smallint,
    ID_AKT      integer NOT NULL REFERENCES Acts (Id),
    PARAM_GROUP integer,
    PR_NOV      smallint
);
CREATE INDEX sank_case ON sank (IDCASE, ID_REPORT, DATE_REPORT);

-- Stores one sanction. ID_AKT -1 (or NULL) means the sanction has no expert
-- act: it is filed under the registry's own act, made on first use, so that
-- readers joining sank with Acts find it.
--
-- The parameter types are the widest of their kind (bigint, double precision,
-- timestamp) because psqlODBC sends typed parameters and PostgreSQL casts
-- only upwards when it picks the function: an int2, int4 or int8, a numeric
-- or a float8, a date or a timestamp, and untyped texts all find this one.
-- The comment is cut to 250 characters like the MS SQL varchar(250) parameter.
CREATE FUNCTION sp_set_sank(
    p_usl_ok      bigint,
    p_id_report   bigint,
    p_date_report timestamp,
    p_idcase      bigint,
    p_mcod        bigint,
    p_smo         bigint,
    p_s_sum       double precision,
    p_sumv        double precision,
    p_s_penalty   double precision,
    p_s_tip       bigint,
    p_s_osn       bigint,
    p_s_com       text,
    p_s_ist       bigint,
    p_id_akt      bigint,
    p_param_group bigint,
    p_pr_nov      bigint)
RETURNS void
LANGUAGE plpgsql
AS $$
DECLARE
    act integer := p_id_akt;
BEGIN
    IF act IS NULL OR act = -1 THEN
        INSERT INTO Acts (ActNumber, DateStarts, ID_REPORT, DATE_REPORT)
        VALUES (p_id_report::text, to_char(current_date, 'YYYY-MM-DD'), p_id_report, p_date_report::date)
        ON CONFLICT (ID_REPORT, DATE_REPORT) DO NOTHING;
        SELECT a.Id INTO act
          FROM Acts a
         WHERE a.ID_REPORT = p_id_report AND a.DATE_REPORT = p_date_report::date;
    END IF;

    INSERT INTO sank (IDCASE, ID_REPORT, DATE_REPORT, USL_OK, MCOD, SMO, S_SUM, SUMV, S_PENALTY,
                      S_TIP, S_OSN, S_COM, S_IST, ID_AKT, PARAM_GROUP, PR_NOV)
    VALUES (p_idcase, p_id_report, p_date_report::date, p_usl_ok, p_mcod, p_smo, p_s_sum, p_sumv,
            p_s_penalty, p_s_tip, p_s_osn, left(p_s_com, 250), p_s_ist, act, p_param_group, p_pr_nov);
END
$$;
